/* An application library that carries the second marker symbol, and uses the
   first one without defining it: only a definition identifies the library. */
extern int vanta_app_marker_first(void) __attribute__((weak));
__attribute__((visibility("default"))) int vanta_app_marker_second(void) {
    return vanta_app_marker_first ? vanta_app_marker_first() : 2;
}
