/* An application library that carries the first marker symbol. */
__attribute__((visibility("default"))) int vanta_app_marker_first(void) { return 1; }
