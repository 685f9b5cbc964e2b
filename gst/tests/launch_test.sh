#!/usr/bin/env bash
# launch_test.sh - runs kxcamsrc pipelines with gst-launch-1.0, as users do.
#
#   launch_test.sh CASE WORK_DIR CHECK_IMAGE [BUILD_DIR]
#
# CASE: fakesink-<PixelFormat> | bayer-png | gray16-png | rtp | docs-record |
# docs-srt | python-appsink | python-snapshots (the programs in gst/examples) |
# installed (the plugin installed from BUILD_DIR into a scratch prefix) |
# frame-rate-avi | frame-rate-vp8 (frame-rate into a muxer and an encoder
# with no videorate) | device-monitor (gst-device-monitor-1.0 lists the
# cameras). The cameras come from a model file with the byte ramp as their
# content; GST_PLUGIN_PATH and GST_REGISTRY come from ctest. Every
# gst-launch-1.0 runs under a time limit, so a hang fails instead of waiting.
set -euo pipefail
case_name=$1 work=$2 check_image=$3 build_dir=${4:-}
examples=$(cd "$(dirname "$0")/../examples" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cat > cameras.json <<'JSON'
{"cameras": [{"model": "mono", "content": "ramp", "frame_rate": 60},
             {"model": "color", "content": "ramp", "frame_rate": 60}]}
JSON
export QMSIM_CONFIG=$PWD/cameras.json
fail() { echo "launch_test $case_name: $*" >&2; exit 1; }
# gst-launch-1.0 without -q, which would hide warnings too: a pipeline that
# runs but warns (a latency it cannot meet, say) fails as well.
launch() {
    local out
    out=$(timeout 60 gst-launch-1.0 "$@" 2>&1) || { echo "$out" >&2; return 1; }
    if grep -q "^WARNING" <<< "$out"; then echo "$out" >&2; fail "gst-launch-1.0 warned"; fi
}

# A free UDP or TCP port on 127.0.0.1, chosen by the system.
free_port() {
    /usr/bin/python3 -c "import socket,sys; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM if sys.argv[1]=='udp' else socket.SOCK_STREAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])" "$1"
}

# Caps of each camera pixel format (camera 1 mono, camera 2 colour).
caps_of() {
    case $1 in
    Mono8) echo "1 video/x-raw,format=GRAY8" ;;
    Mono10|Mono10Packed|Mono12|Mono12Packed|Mono16) echo "1 video/x-raw,format=GRAY16_LE,pixel-format=$1" ;;
    BayerRG8) echo "2 video/x-bayer,format=rggb" ;;
    BayerRG10|BayerRG10Packed) echo "2 video/x-bayer,format=rggb10le,pixel-format=$1" ;;
    BayerRG12|BayerRG12Packed) echo "2 video/x-bayer,format=rggb12le,pixel-format=$1" ;;
    BayerRG16) echo "2 video/x-bayer,format=rggb16le" ;;
    *) fail "unknown format $1" ;;
    esac
}

case $case_name in
fakesink-*)
    read -r camera caps < <(caps_of "${case_name#fakesink-}")
    launch kxcamsrc camera="$camera" num-buffers=5 ! "$caps" ! fakesink
    ;;
bayer-png)
    launch kxcamsrc camera=2 num-buffers=3 ! video/x-bayer,width=320,height=240 ! bayer2rgb ! videoconvert ! \
        pngenc ! multifilesink location=bayer-%d.png
    for i in 0 1 2; do "$check_image" "bayer-$i.png" 320 240 3 8 || "$check_image" "bayer-$i.png" 320 240 4 8 ||
        fail "bayer-$i.png is not a 320x240 colour PNG"; done
    ;;
gray16-png)
    launch kxcamsrc features="pixel-format=Mono12Packed" num-buffers=2 ! \
        video/x-raw,format=GRAY16_LE,width=320,height=240 ! videoconvert ! video/x-raw,format=GRAY16_BE ! pngenc ! multifilesink location=gray16-%d.png
    for i in 0 1; do "$check_image" "gray16-$i.png" 320 240 1 16 || fail "gray16-$i.png is not a 16-bit grey PNG"; done
    ;;
rtp)
    # A receiver process counts the frames: identity ends the stream after
    # the last one, so the receiver only exits 0 when every frame arrived.
    frames=20
    port=$(free_port udp)
    caps="application/x-rtp,media=(string)video,clock-rate=(int)90000,encoding-name=(string)RAW,sampling=(string)RGB,depth=(string)8,width=(string)320,height=(string)240,payload=(int)96"
    timeout 60 gst-launch-1.0 -q udpsrc address=127.0.0.1 port="$port" buffer-size=16777216 caps="$caps" ! \
        rtpvrawdepay ! identity eos-after=$frames ! fakesink > receiver.log 2>&1 &
    receiver=$!
    sleep 1
    launch kxcamsrc num-buffers=$frames ! video/x-raw,width=320,height=240 ! videoconvert ! video/x-raw,format=RGB ! \
        rtpvrawpay ! udpsink host=127.0.0.1 port="$port" sync=true
    wait $receiver || { cat receiver.log >&2; fail "the receiver did not get all $frames frames"; }
    ;;
docs-record)
    # docs/gstreamer.md: record to a file.
    launch -e kxcamsrc num-buffers=30 ! video/x-raw,width=640,height=480 ! videorate ! video/x-raw,framerate=30/1 ! \
        videoconvert ! vp8enc deadline=1 ! webmmux ! filesink location=camera.webm
    [ -s camera.webm ] || fail "camera.webm is empty"
    # Decoded back: the file holds the video frames.
    decoded=$(timeout 60 gst-launch-1.0 -v filesrc location=camera.webm ! matroskademux ! vp8dec ! \
        identity silent=false ! fakesink | grep -c "identity0: last-message = chain" || true)
    [ "$decoded" -ge 10 ] || fail "camera.webm decodes to $decoded frames"
    ;;
docs-srt)
    # docs/gstreamer.md: send over SRT (listener on the receiving side).
    port=$(free_port tcp)
    timeout 60 gst-launch-1.0 -q srtsrc uri="srt://127.0.0.1:$port?mode=listener" ! matroskademux ! vp8dec ! \
        identity eos-after=10 ! fakesink > receiver.log 2>&1 &
    receiver=$!
    sleep 1
    launch kxcamsrc num-buffers=40 ! video/x-raw,width=320,height=240 ! videorate ! video/x-raw,framerate=30/1 ! \
        videoconvert ! vp8enc deadline=1 keyframe-max-dist=5 ! matroskamux streamable=true ! \
        srtsink uri="srt://127.0.0.1:$port?mode=caller" wait-for-connection=true
    wait $receiver || { cat receiver.log >&2; fail "the SRT receiver did not get 10 frames"; }
    ;;
python-appsink)
    timeout 60 /usr/bin/python3 "$examples/appsink.py" 5 > appsink.txt
    [ "$(grep -c '^frame [0-9]*: 640x480' appsink.txt)" -eq 5 ] || { cat appsink.txt >&2; fail "not 5 frames"; }
    ;;
python-snapshots)
    timeout 60 /usr/bin/python3 "$examples/snapshots.py" 3 "$PWD"
    for i in 0 1 2; do "$check_image" "snapshot-$i.png" 640 480 1 8 || fail "snapshot-$i.png is not a 640x480 PNG"; done
    ;;
installed)
    # As an installed tree is used: the plugin finds the driver beside it.
    cmake --install "$build_dir" --prefix "$PWD/prefix" > install.log || { cat install.log >&2; fail "install failed"; }
    plugin_dir=$PWD/prefix/lib/gstreamer-1.0
    [ -f "$plugin_dir/libgstkxcamdr.so" ] || fail "no plugin in $plugin_dir"
    export GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$PWD/registry.bin
    gst-inspect-1.0 kxcamsrc > inspect.txt || fail "gst-inspect-1.0 kxcamsrc failed"
    grep -q "$plugin_dir/libgstkxcamdr.so" inspect.txt || fail "gst-inspect-1.0 did not load the installed plugin"
    launch kxcamsrc num-buffers=2 ! fakesink
    ;;
frame-rate-avi)
    # A fixed rate in the caps: avimux takes the stream as it is; 20 frames
    # at 10 frames/s from a camera at 60 are two seconds of video.
    launch -e kxcamsrc frame-rate=10/1 num-buffers=20 ! video/x-raw,width=160,height=120 ! videoconvert ! \
        jpegenc ! avimux ! filesink location=camera.avi
    [ -s camera.avi ] || fail "camera.avi is empty"
    rate=$(timeout 60 gst-discoverer-1.0 camera.avi 2>&1 | grep -i -o "frame rate: [0-9/]*" | head -n 1 || true)
    [ "$rate" = "Frame rate: 10/1" ] || { timeout 60 gst-discoverer-1.0 camera.avi >&2 || true; fail "camera.avi has '$rate'"; }
    ;;
frame-rate-vp8)
    launch -e kxcamsrc frame-rate=15/1 num-buffers=15 ! video/x-raw,width=160,height=120 ! videoconvert ! \
        vp8enc deadline=1 ! webmmux ! filesink location=camera.webm
    decoded=$(timeout 60 gst-launch-1.0 -v filesrc location=camera.webm ! matroskademux ! vp8dec ! \
        identity silent=false ! fakesink | grep -c "identity0: last-message = chain" || true)
    [ "$decoded" -eq 15 ] || fail "camera.webm decodes to $decoded frames"
    ;;
device-monitor)
    # The two cameras of the model file, each with its serial and caps, and
    # a launch line built from what the monitor prints.
    timeout 60 gst-device-monitor-1.0 Video/Source > monitor.txt 2>&1 || { cat monitor.txt >&2; fail "the monitor failed"; }
    grep -q "device.serial = QM74M0001" monitor.txt || { cat monitor.txt >&2; fail "no camera with serial QM74M0001"; }
    grep -q "device.serial = QM74C0002" monitor.txt || { cat monitor.txt >&2; fail "no camera with serial QM74C0002"; }
    grep -q "video/x-raw, format=GRAY8" monitor.txt || { cat monitor.txt >&2; fail "no GRAY8 caps"; }
    grep -q "video/x-bayer, format=rggb" monitor.txt || { cat monitor.txt >&2; fail "no Bayer caps"; }
    line=$(grep -m 1 "gst-launch-1.0 kxcamsrc" monitor.txt | sed 's/^[[:space:]]*gst-launch-1.0 //; s/ ! \.\.\.$//')
    [ -n "$line" ] || { cat monitor.txt >&2; fail "the monitor printed no launch line"; }
    # shellcheck disable=SC2086
    launch $line num-buffers=2 ! fakesink
    ;;
*) fail "unknown case" ;;
esac
echo "launch_test $case_name: ok"
