# The Wayland layer shell's display (host/wayland/: the desktop's background and the screen
# saver), linked into the binary where libwayland-client and wayland-scanner are found. The
# protocols' client code is generated from the XML kept in host/wayland/protocols/ into the
# build tree.

option(VELTRA_WITH_WAYLAND "Build the Wayland layer-shell display (--wallpaper, --saver)" ON)
if(VELTRA_WITH_WAYLAND)
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  find_program(WAYLAND_SCANNER wayland-scanner)
endif()

set(VELTRA_WAYLAND_PROTOCOLS ${CMAKE_SOURCE_DIR}/host/wayland/protocols)
set(VELTRA_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/generated/wayland)

# veltra_wayland_protocol(NAME SOURCES_VARIABLE [FOLDER]): the client and server headers and the
# code of protocols/NAME.xml, in FOLDER (default generated/wayland of the build tree; each
# folder's files belong to the targets of one CMakeLists), the client header and the code
# appended to the variable.
function(veltra_wayland_protocol name sources)
  set(folder ${VELTRA_WAYLAND_GENERATED})
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  endif()
  set(xml ${VELTRA_WAYLAND_PROTOCOLS}/${name}.xml)
  set(header ${folder}/${name}-client-protocol.h)
  set(server ${folder}/${name}-server-protocol.h)
  set(code ${folder}/${name}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${server} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} server-header ${xml} ${server}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the Wayland client code of ${name}")
  set(${sources} ${${sources}} ${header} ${code} PARENT_SCOPE)
endfunction()

if(VELTRA_WITH_WAYLAND AND WAYLAND_CLIENT_FOUND AND WAYLAND_SCANNER)
  enable_language(C)
  set(VELTRA_WAYLAND_PROTOCOL_SOURCES)
  veltra_wayland_protocol(wlr-layer-shell-unstable-v1 VELTRA_WAYLAND_PROTOCOL_SOURCES)
  veltra_wayland_protocol(xdg-shell VELTRA_WAYLAND_PROTOCOL_SOURCES)
  file(GLOB VELTRA_WAYLAND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/wayland/*.cpp)
  add_library(veltra_host_wayland STATIC ${VELTRA_WAYLAND_SOURCES}
                                         ${VELTRA_WAYLAND_PROTOCOL_SOURCES})
  target_include_directories(veltra_host_wayland PRIVATE ${VELTRA_WAYLAND_GENERATED})
  target_link_libraries(veltra_host_wayland PUBLIC veltra_host PRIVATE PkgConfig::WAYLAND_CLIENT)
  target_compile_definitions(veltra_host_wayland PUBLIC VELTRA_WITH_WAYLAND_LAYERS=1)
  target_compile_options(veltra_host_wayland PRIVATE
                         $<$<COMPILE_LANGUAGE:CXX>:${VELTRA_STRICT_WARNINGS}>)
  set(VELTRA_HAS_WAYLAND_LAYERS ON)
endif()
