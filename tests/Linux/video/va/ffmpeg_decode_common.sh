# What the ffmpeg decode checks share. The sourcing script sets src, build,
# work, ext (the streams' file extension) and summary_check (the script that
# matches a stream against the simulated GPU's record); a failed check sets
# failed=1.
failed=0

decode() {  # name: decodes into the record $work/name.summary, errors to $work/name.err
  local name=$1
  rm -f "$work/$name.summary"
  VANTA_SIM_VIDEO_SUMMARY="$work/$name.summary" BUILD_DIR="$build" bash "$src/tools/run_va_simulated.sh" \
    ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 \
    -hwaccel_output_format vaapi -i "$work/$name.$ext" -f null - > "$work/$name.out" 2> "$work/$name.err"
}

# True when standard error holds more than the driver's own messages (whose
# location lines start with " @ ") and the simulated GPU's notes of the
# pictures its decode engine does not write yet: ffmpeg reported something,
# or the engine stopped a picture on a fault of the driver's words.
ffmpeg_errors() {
  grep -vE "^\[tovi video (error|info|debug)\] | @ |^simgpu: .*: picture not decoded: " "$1" | grep -q .
}

check() {  # name, then the summary check's arguments after stream and record
  local name=$1
  shift
  if ! decode "$name"; then
    echo "$name: ffmpeg failed"; cat "$work/$name.err"; failed=1; return
  fi
  # The simulated machine describes its processor: the copy routines choose
  # theirs without a word.
  if grep -qE "cpuinfo|cpu_part" "$work/$name.err"; then
    echo "$name: the driver did not know the processor"; cat "$work/$name.err"; failed=1; return
  fi
  if ffmpeg_errors "$work/$name.err"; then
    echo "$name: ffmpeg reported errors"; cat "$work/$name.err"; failed=1; return
  fi
  [ -f "$work/$name.summary" ] || : > "$work/$name.summary"
  if ! python3 "$summary_check" "$work/$name.$ext" "$work/$name.summary" "$@"; then
    echo "$name: the simulated GPU's record does not match the stream"; failed=1
  fi
}

# A truncated stream: ffmpeg may report the damage, but nothing crashes.
check_truncated() {
  local status=0
  decode truncated || status=$?
  if [ "$status" -ge 128 ] || grep -qE "Sanitizer|runtime error" "$work/truncated.err"; then
    echo "truncated: ffmpeg died ($status)"; cat "$work/truncated.err"; failed=1
  fi
}
