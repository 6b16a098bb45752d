#!/usr/bin/env bash
# The program (animation/) and its run time (runtime/) reach the host only through the ports
# that runtime/ports.h declares. Two checks:
#  - the sources include no host header and name no SDL, X11, POSIX or web interface;
#  - the compiled libraries call nothing outside the C++ standard library: every symbol they
#    leave undefined is their own, the standard library's, or the handful of C functions that
#    the standard library's inline code calls (memory and string primitives; the futex wait
#    behind std::atomic::wait).
#   check_layers.sh SOURCE_DIR [LIBRARY.a ...]
set -u
root=$1
shift
sources=("$root"/animation/*.h "$root"/animation/*.cpp "$root"/runtime/*.h "$root"/runtime/*.cpp)
status=0

headers='^\s*#\s*include\s*[<"](SDL|X11/|emscripten|unistd\.h|fcntl\.h|termios\.h|signal\.h|pthread\.h|poll\.h|sys/|dlfcn\.h|png\.h|gif_lib\.h|host/)'
names='\b(SDL_\w+|X(Open|Close)Display|XPutImage|XCreate\w+|XSync|XFlush|emscripten_\w+|EM_ASM\w*|EM_JS|pthread_\w+|sigaction|sigprocmask|signalfd|raise|kill|getpid|isatty|tcgetattr|tcsetattr|ioctl|getenv|usleep|nanosleep|gettimeofday|clock_gettime|localtime_r|fopen|popen|dup2)\s*\('
hits=$(grep -nE "$headers" "${sources[@]}" 2>/dev/null)
hits+=$(grep -nE "$names" "${sources[@]}" 2>/dev/null | grep -vE '^\S+:\s*//')
if [ -n "$hits" ]; then
  echo "host headers or names in the program's own layers:"
  echo "$hits"
  status=1
fi

allowed='^(_Z|__cxa_|_Unwind_|__gxx_personality_|_GLOBAL_OFFSET_TABLE_$|__stack_chk_fail$|__errno_location$|mem(cmp|cpy|move|set|chr)$|str(len|cmp|ncmp|chr)$|syscall$|sched_yield$|__tls_get_addr$|__dso_handle$|__asan_|__ubsan_|__sanitizer_|__lsan_)'
for library in "$@"; do
  foreign=$(nm -u --format=just-symbols "$library" | sort -u | grep -vE "$allowed")
  hostcalls=$(nm -u -C --format=just-symbols "$library" | sort -u | grep -E '^veltra::host::[A-Za-z_]+\(|^veltra::host::.*::[a-z]\w*\(')
  if [ -n "$foreign$hostcalls" ]; then
    echo "$(basename "$library") calls outside the standard library:"
    printf '%s\n' $foreign "$hostcalls" | sed '/^$/d'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "layers clean"
exit "$status"
