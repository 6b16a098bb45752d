# The screensaver mode: the display in a window that another program made (plain Xlib and
# MIT-SHM), linked into the binary where Xlib is found, and what the screen savers need
# installed: for the X screensaver daemon the module in its module directory (a link to the
# binary) and its settings file; for MATE's and Xfce's screen savers the desktop entry they list.

option(VELTRA_WITH_X11_WINDOW "Build the screensaver display (a window another program made)" ON)
if(VELTRA_WITH_X11_WINDOW)
  pkg_check_modules(XLIB_SHM IMPORTED_TARGET x11 xext)
  pkg_check_modules(XRENDER IMPORTED_TARGET xrender)  # the picture scaled by the X server
endif()
if(VELTRA_WITH_X11_WINDOW AND XLIB_SHM_FOUND)
  file(GLOB VELTRA_X11_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/x11/*.cpp)
  add_library(veltra_host_x11 STATIC ${VELTRA_X11_SOURCES})
  target_link_libraries(veltra_host_x11 PUBLIC veltra_host PRIVATE PkgConfig::XLIB_SHM)
  target_compile_definitions(veltra_host_x11 PUBLIC VELTRA_WITH_X11_WINDOW=1)
  if(XRENDER_FOUND)
    target_link_libraries(veltra_host_x11 PRIVATE PkgConfig::XRENDER)
    target_compile_definitions(veltra_host_x11 PRIVATE VELTRA_WITH_XRENDER=1)
  endif()
  target_link_libraries(veltra_app PUBLIC veltra_host_x11)
endif()

set(VELTRA_SCREENSAVER_MODULE_DIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
    "Where the screensaver daemon looks for its modules (relative to the install prefix)")
set(VELTRA_SCREENSAVER_CONFIG_DIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
    "Where the screensaver daemon's settings tool reads the modules' settings files")

install(FILES ${CMAKE_SOURCE_DIR}/packaging/xscreensaver/veltra.xml
        DESTINATION ${VELTRA_SCREENSAVER_CONFIG_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/screensavers/veltra.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications/screensavers)
# The daemon's settings tool reads settings files from the one folder it was built with: say so
# when the file goes elsewhere (an installation under /usr/local), rather than write outside the
# prefix.
set(VELTRA_DAEMON_CONFIG_DIR /usr/share/xscreensaver/config)
install(CODE "
  set(config_dir \"${VELTRA_SCREENSAVER_CONFIG_DIR}\")
  if(NOT IS_ABSOLUTE \"\${config_dir}\")
    set(config_dir \"\${CMAKE_INSTALL_PREFIX}/\${config_dir}\")
  endif()
  if(NOT config_dir STREQUAL \"${VELTRA_DAEMON_CONFIG_DIR}\")
    message(STATUS \"Note: the X screensaver daemon reads its settings files only from \"
                   \"${VELTRA_DAEMON_CONFIG_DIR}: copy \${config_dir}/veltra.xml there to \"
                   \"see Veltra's settings in its tool\")
  endif()
")
# The module is a relative link to the installed binary, as the daemon's own packages lay
# theirs out; it goes wherever DESTDIR and the prefix put the binary.
file(RELATIVE_PATH VELTRA_MODULE_LINK
     "${CMAKE_INSTALL_PREFIX}/${VELTRA_SCREENSAVER_MODULE_DIR}"
     "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltra")
install(CODE "
  set(module_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELTRA_SCREENSAVER_MODULE_DIR}\")
  file(MAKE_DIRECTORY \"\${module_dir}\")
  message(STATUS \"Installing: \${module_dir}/veltra -> ${VELTRA_MODULE_LINK}\")
  file(CREATE_LINK \"${VELTRA_MODULE_LINK}\" \"\${module_dir}/veltra\" SYMBOLIC)
")
