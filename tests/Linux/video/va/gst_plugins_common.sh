# Sourced by the tests that run gstreamer over the simulated platform:
# gstreamer-vaapi takes only the drivers it knows unless told otherwise, and
# the run keeps its registry and runtime folder in the test's own folder and
# scans only the plugins its pipelines name (others leak at their load,
# which the sanitizer build reports).
#   gst_only_plugins WORK PLUGIN...
gst_only_plugins() {
  local work=$1 plugin dir
  shift
  dir=$(dirname "$(gst-inspect-1.0 coreelements | awk '/Filename/ {print $2}')")
  mkdir -p "$work/xdg" "$work/gst-plugins"
  chmod 700 "$work/xdg"
  for plugin in "$@"; do ln -sf "$dir/libgst$plugin.so" "$work/gst-plugins/"; done
  export GST_PLUGIN_SYSTEM_PATH_1_0="$work/gst-plugins" GST_REGISTRY="$work/registry.bin" XDG_RUNTIME_DIR="$work/xdg"
  export GST_VAAPI_ALL_DRIVERS=1 GST_VAAPI_DRM_DEVICE=/dev/dri/renderD128
}
