// Camera.cs - an open camera: finding and opening, geometry, trigger, grabs, streams, features and settings.
using System;
using System.Collections.Generic;
using System.Threading;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>What a grab does besides waiting.</summary>
    [Flags]
    public enum GrabOptions
    {
        /// <summary>Wait for the frames the camera sends.</summary>
        None = 0,
        /// <summary>In software trigger mode, trigger each frame.</summary>
        Trigger = Constants.KXC_GRAB_TRIGGER,
    }

    /// <summary>The frame a camera delivers now.</summary>
    public struct Geometry
    {
        /// <summary>Pixels a line (the output window's width).</summary>
        public int Width;
        /// <summary>Lines (the output window's height).</summary>
        public int Height;
        /// <summary>The pixel format's PFNC code.</summary>
        public uint Pfnc;
        /// <summary>Bytes of one frame.</summary>
        public long Bytes;
        /// <summary>The pixel format; null for a code the layer does not know.</summary>
        public PixelFormat Format { get { return PixelFormat.FindByPfnc(Pfnc); } }
    }

    /// <summary>
    /// An open camera. Dispose it (a <c>using</c> block) to close it: its stream is closed
    /// with it, and frames still held stay valid until they are disposed. A camera that is
    /// never disposed is closed by its finaliser; it is never closed twice.
    /// </summary>
    public sealed unsafe class Camera : IDisposable
    {
        readonly CameraHandle handle;
        readonly object streamLock = new object();
        FrameStream stream;

        /// <summary>The serial number the camera was opened by, or found when opened by position.</summary>
        public string Serial { get; }

        /// <summary>The camera's features by name, e.g. <c>camera.Features["ExposureTime"]</c>.</summary>
        public FeatureCollection Features { get; }

        Camera(CameraHandle handle)
        {
            this.handle = handle;
            Serial = Utf8.Decode(Layer.kxc_camera_serial(handle.DangerousGetHandle()));
            Features = new FeatureCollection(this);
        }

        /// <summary>The attached cameras. Each free one is opened briefly to read its identification.</summary>
        public static IReadOnlyList<CameraInfo> List()
        {
            int capacity = 8;
            for (int attempt = 0; ; ++attempt)
            {
                var infos = new kxc_camera_info[capacity];
                int count = 0;
                int status;
                fixed (kxc_camera_info* p = infos) status = Layer.kxc_list_cameras(p, capacity, &count);
                if (status == Constants.KXC_BUFFER_TOO_SMALL && attempt < 3 && count > capacity)
                {
                    capacity = count;
                    continue;
                }
                KxCamDrException.Check(status, "kxc_list_cameras");
                var list = new List<CameraInfo>(count);
                fixed (kxc_camera_info* p = infos)
                    for (int i = 0; i < Math.Min(count, capacity); ++i) list.Add(new CameraInfo(p + i));
                return list;
            }
        }

        delegate int Opener(IntPtr* camera);

        static Camera OpenWith(Opener open, string operation)
        {
            var handle = new CameraHandle();
            // The handle takes the camera in the same constrained region that
            // receives it, so an asynchronous exception cannot leak it.
            IntPtr camera = IntPtr.Zero;
            int status;
            try
            {
            }
            finally
            {
                status = open(&camera);
                if (status == 0) handle.Set(camera);
            }
            KxCamDrException.Check(status, operation);
            return new Camera(handle);
        }

        /// <summary>Opens the camera at an enumeration position (from 1).</summary>
        public static Camera Open(int position)
        {
            return OpenWith(camera => Layer.kxc_open(position, camera), "kxc_open(" + position + ")");
        }

        /// <summary>Opens the camera with a serial number.</summary>
        public static Camera Open(string serial)
        {
            if (serial == null) throw new ArgumentNullException("serial");
            byte[] text = Utf8.Encode(serial);
            return OpenWith(camera =>
            {
                fixed (byte* p = text) return Layer.kxc_open_serial(p, camera);
            }, "kxc_open_serial(\"" + serial + "\")");
        }

        /// <summary>True once disposed (or closed by the finaliser).</summary>
        public bool IsDisposed { get { return handle.IsClosed; } }

        // The camera held open for one call: using (var use = Enter()) ... use.Pointer.
        internal HandleUse Enter() { return new HandleUse(handle, "Camera"); }

        internal T Call<T>(Func<IntPtr, T> action)
        {
            using (var use = Enter()) return action(use.Pointer);
        }

        internal void Check(Func<IntPtr, int> action, string operation)
        {
            KxCamDrException.Check(Call(action), operation);
        }

        /// <summary>
        /// The driver's handle of the camera, for the raw exports of <see cref="Native.Driver"/>.
        /// Owned by the camera: never end it, and use it only while the camera is open.
        /// </summary>
        public IntPtr DriverHandle { get { return Call(camera => Layer.kxc_camera_handle(camera)); } }

        /// <summary>Reads the frame's geometry from the camera.</summary>
        public Geometry Geometry
        {
            get
            {
                kxc_geometry g = default(kxc_geometry);
                using (var use = Enter()) KxCamDrException.Check(Layer.kxc_camera_geometry(use.Pointer, &g), "kxc_camera_geometry");
                return new Geometry { Width = (int)g.width, Height = (int)g.height, Pfnc = g.pfnc, Bytes = (long)g.bytes };
            }
        }

        /// <summary>Software trigger: asks the camera for one frame. May run beside a wait or grab.</summary>
        public void Trigger() { Check(camera => Layer.kxc_trigger(camera), "kxc_trigger"); }

        /// <summary>Grabs one frame within timeout, through a stream of its own (the camera must have none open).</summary>
        public Frame Grab(TimeSpan timeout, GrabOptions options = GrabOptions.None,
                          CancellationToken cancellation = default(CancellationToken))
        {
            return Grab(1, timeout, options, cancellation)[0];
        }

        /// <summary>
        /// Grabs count frames within timeout for all of them together. A failed frame ends the
        /// grab with its status as an exception; <see cref="KxCamDrTimeoutException"/> when they
        /// do not come in time, <see cref="OperationCanceledException"/> when cancelled.
        /// </summary>
        public Frame[] Grab(int count, TimeSpan timeout, GrabOptions options = GrabOptions.None,
                            CancellationToken cancellation = default(CancellationToken))
        {
            if (count <= 0) throw new ArgumentOutOfRangeException("count");
            uint ms = FrameStream.Milliseconds(timeout);
            var frames = new IntPtr[count];
            uint grabbed = 0;
            int status;
            using (var cancel = CancelBridge.For(cancellation))
            {
                using (var use = Enter())
                fixed (IntPtr* p = frames)
                    status = Layer.kxc_grab(use.Pointer, (uint)count, ms, (uint)options, cancel != null ? cancel.Token : IntPtr.Zero,
                                            (kxc_frame**)p, &grabbed);
            }
            var held = new Frame[Math.Min(grabbed, (uint)count)];
            for (int i = 0; i < held.Length; ++i) held[i] = new Frame((kxc_frame*)frames[i]);
            if (status == 0) return held;
            string details = Status.LastError();
            foreach (var frame in held) frame.Dispose();
            if (status == Constants.KXC_CANCELLED) throw new OperationCanceledException(cancellation);
            throw KxCamDrException.From(status, "kxc_grab", details);
        }

        /// <summary>Opens the camera's stream, not started (at most one a camera).</summary>
        public FrameStream OpenStream(StreamOptions options = null)
        {
            lock (streamLock)
            {
                if (handle.IsClosed) throw new ObjectDisposedException("Camera");
                var opened = new FrameStream(this, handle, options);
                stream = opened;
                return opened;
            }
        }

        internal void Forget(FrameStream closed)
        {
            lock (streamLock)
                if (stream == closed) stream = null;
        }

        /// <summary>
        /// Streams frames as they come (a queue stream opened, started, and closed when the
        /// enumeration ends), until cancellation throws <see cref="OperationCanceledException"/>.
        /// Each frame is the caller's to dispose.
        /// </summary>
        public IEnumerable<Frame> Frames(CancellationToken cancellation, StreamOptions options = null)
        {
            using (var frames = OpenStream(options))
            {
                frames.Start();
                foreach (var frame in frames.Frames(cancellation)) yield return frame;
            }
        }

        /// <summary>Exposure time in microseconds (the feature <c>ExposureTime</c>), checked against its range.</summary>
        public double ExposureTime
        {
            get { return Features["ExposureTime"].Number; }
            set { Features["ExposureTime"].Number = value; }
        }

        /// <summary>Gain (the feature <c>Gain</c>), checked against its range.</summary>
        public double Gain
        {
            get { return Features["Gain"].Number; }
            set { Features["Gain"].Number = value; }
        }

        /// <summary>The pixel format (the feature <c>PixelFormat</c>); refused while acquisition runs.</summary>
        public PixelFormat PixelFormat
        {
            get { return PixelFormat.FromName(Features["PixelFormat"].Value); }
            set
            {
                if (value == null) throw new ArgumentNullException("value");
                Features["PixelFormat"].Value = value.Name;
            }
        }

        /// <summary>Writes the camera's settings to a file (replaced atomically).</summary>
        public void SaveSettings(string path)
        {
            byte[] p8 = Utf8.Encode(path ?? throw new ArgumentNullException("path"));
            Check(camera => { fixed (byte* p = p8) return Layer.kxc_settings_save(camera, p); }, "kxc_settings_save");
        }

        /// <summary>Loads settings from a file; features the camera refused or lacks are named in the report.</summary>
        public SettingsReport LoadSettings(string path)
        {
            byte[] p8 = Utf8.Encode(path ?? throw new ArgumentNullException("path"));
            return ApplySettings((camera, report, capacity) =>
            {
                fixed (byte* p = p8) return Layer.kxc_settings_load(camera, p, report, capacity);
            }, "kxc_settings_load");
        }

        /// <summary>The camera's settings as JSON text.</summary>
        public string SettingsText()
        {
            return Call(camera => Utf8.Read((buffer, capacity, needed) =>
                Layer.kxc_settings_to_text(camera, buffer, capacity, needed), "kxc_settings_to_text"));
        }

        /// <summary>Applies settings from JSON text; features the camera refused or lacks are named in the report.</summary>
        public SettingsReport ApplySettingsText(string json)
        {
            byte[] t8 = Utf8.Encode(json ?? throw new ArgumentNullException("json"));
            return ApplySettings((camera, report, capacity) =>
            {
                fixed (byte* t = t8) return Layer.kxc_settings_from_text(camera, t, report, capacity);
            }, "kxc_settings_from_text");
        }

        delegate int SettingsCall(IntPtr camera, byte* report, UIntPtr capacity);

        SettingsReport ApplySettings(SettingsCall apply, string operation)
        {
            var report = new byte[4096];
            int status = Call(camera => { fixed (byte* r = report) return apply(camera, r, (UIntPtr)report.Length); });
            if (status != 0 && status != Constants.KXC_PARTIAL) KxCamDrException.Check(status, operation);
            return new SettingsReport(Utf8.Decode(report));
        }

        /// <summary>Closes the camera: its stream first, then the driver's handle. Safe to call more than once.</summary>
        /// <exception cref="InvalidOperationException">Called from a <see cref="FrameStream.FrameArrived"/> handler,
        /// where the library cannot close the camera (the stream itself may be disposed there).</exception>
        public void Dispose()
        {
            if (FrameStream.Delivering && !handle.IsClosed)
                throw new InvalidOperationException("A camera cannot be closed from a FrameArrived handler: " +
                                                    "stop or dispose the stream there, and dispose the camera from another thread.");
            FrameStream open;
            lock (streamLock) open = stream;
            if (open != null) open.Dispose();
            handle.Dispose();
        }

        /// <summary>"camera SERIAL".</summary>
        public override string ToString() { return "camera " + Serial; }
    }

    /// <summary>What a settings load could not apply.</summary>
    public sealed class SettingsReport
    {
        /// <summary>One line a feature not applied, "name: reason"; empty when all were applied.</summary>
        public IReadOnlyList<string> NotApplied { get; }
        /// <summary>True when every feature was applied.</summary>
        public bool Complete { get { return NotApplied.Count == 0; } }

        internal SettingsReport(string text)
        {
            NotApplied = text.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }
    }
}
