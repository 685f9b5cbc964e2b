// FrameStream.cs - a camera's stream: frames by waiting, by enumeration, or as an event on the library's thread.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>How a stream hands out its frames.</summary>
    public enum StreamMode
    {
        /// <summary>Every frame queued in arrival order and handed out once by a wait.</summary>
        Queue = Constants.KXC_STREAM_QUEUE,
        /// <summary>Only the newest frame kept; a wait hands out the newest one not handed out yet.</summary>
        Newest = Constants.KXC_STREAM_NEWEST,
        /// <summary>Each frame raised as <see cref="FrameStream.FrameArrived"/> on the library's delivery thread.</summary>
        Event = Constants.KXC_STREAM_CALLBACK,
    }

    /// <summary>How a stream runs; zero fields take the library's defaults.</summary>
    public sealed class StreamOptions
    {
        /// <summary>How frames are handed out.</summary>
        public StreamMode Mode { get; set; }
        /// <summary>Frames of the pool: how many the application may hold plus what is queued (default 8).</summary>
        public int PoolFrames { get; set; }
        /// <summary>Buffers of the driver's ring (default 4).</summary>
        public int RingBuffers { get; set; }
    }

    /// <summary>The counts of a stream since it was opened.</summary>
    public struct StreamStatistics
    {
        /// <summary>Frames the driver delivered, good and failed.</summary>
        public long Delivered;
        /// <summary>Of those, failed frames.</summary>
        public long Failed;
        /// <summary>Frames the library could not keep: no free frame in the pool, or a full queue.</summary>
        public long Dropped;
        /// <summary>Newest mode: frames replaced by a newer one before anyone took them.</summary>
        public long Skipped;
        /// <summary>Frames handed to the application.</summary>
        public long Handed;
    }

    /// <summary>A frame raised by <see cref="FrameStream.FrameArrived"/>.</summary>
    public sealed class FrameEventArgs : EventArgs
    {
        Frame frame;
        bool kept;

        internal FrameEventArgs(Frame frame) { this.frame = frame; }

        /// <summary>The frame, valid until the handlers return unless one calls <see cref="Keep"/>.</summary>
        public Frame Frame { get { return frame; } }

        /// <summary>Takes the frame: it is yours to dispose (from any thread), not given back when the handlers return.</summary>
        public Frame Keep()
        {
            kept = true;
            return frame;
        }

        internal bool Kept { get { return kept; } }
    }

    /// <summary>
    /// The stream of a camera (at most one a camera). Open it with <see cref="Camera.OpenStream"/>,
    /// then <see cref="Start"/>; frames come by <see cref="Wait(TimeSpan, CancellationToken)"/>,
    /// by enumerating it, or (mode <see cref="StreamMode.Event"/>) as <see cref="FrameArrived"/>.
    /// </summary>
    public sealed unsafe class FrameStream : IDisposable, IEnumerable<Frame>
    {
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        delegate void StdCallFrameCallback(IntPtr context, kxc_frame* frame);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        delegate void CdeclFrameCallback(IntPtr context, kxc_frame* frame);

        // The delegate the library calls, in static fields so that it lives as
        // long as the assembly: the application never has to keep it alive.
        static readonly StdCallFrameCallback StdCallDelivery = Deliver;
        static readonly CdeclFrameCallback CdeclDelivery = Deliver;
        static readonly IntPtr DeliveryPointer = Platform.IsWindows
            ? Marshal.GetFunctionPointerForDelegate(StdCallDelivery)
            : Marshal.GetFunctionPointerForDelegate(CdeclDelivery);

        readonly StreamHandle handle;
        readonly Camera camera;
        Exception handlerFailure;
        long handlerFailures;

        /// <summary>How the stream hands out its frames.</summary>
        public StreamMode Mode { get; }

        /// <summary>
        /// Raised for every frame, good or failed, on the library's delivery thread (mode
        /// <see cref="StreamMode.Event"/>). Return quickly: the next frame waits. The frame goes
        /// back to the pool when the handlers return, unless one calls <see cref="FrameEventArgs.Keep"/>.
        /// An exception of a handler is kept in <see cref="LastHandlerException"/>, never thrown into the library.
        /// </summary>
        public event EventHandler<FrameEventArgs> FrameArrived;

        internal FrameStream(Camera camera, CameraHandle cameraHandle, StreamOptions options)
        {
            this.camera = camera;
            options = options ?? new StreamOptions();
            Mode = options.Mode;
            if (options.PoolFrames < 0 || options.RingBuffers < 0) throw new ArgumentOutOfRangeException("options");
            var config = new kxc_stream_config
            {
                mode = (uint)options.Mode,
                pool_frames = (uint)options.PoolFrames,
                ring_buffers = (uint)options.RingBuffers,
            };
            // Event mode: the callback's context, freed by the handle after the close.
            GCHandle self = default(GCHandle);
            if (Mode == StreamMode.Event)
            {
                self = GCHandle.Alloc(this);
                config.callback = DeliveryPointer;
                config.context = (void*)GCHandle.ToIntPtr(self);
            }
            handle = new StreamHandle();
            bool added = false;
            try
            {
                cameraHandle.DangerousAddRef(ref added);
                IntPtr stream;
                int status = Layer.kxc_stream_open(cameraHandle.DangerousGetHandle(), &config, &stream);
                if (status != 0)
                {
                    var failure = KxCamDrException.From(status, "kxc_stream_open");
                    if (self.IsAllocated) self.Free();
                    throw failure;
                }
                handle.Set(stream, cameraHandle, self);
            }
            finally
            {
                if (added) cameraHandle.DangerousRelease();
            }
        }

        // The stream held open for one call: using (var use = Enter()) ... use.Pointer;
        // ObjectDisposedException once disposed.
        HandleUse Enter() { return new HandleUse(handle, "FrameStream"); }

        /// <summary>Starts acquisition. Frames held from an earlier run stay valid.</summary>
        public void Start()
        {
            using (var use = Enter()) KxCamDrException.Check(Layer.kxc_stream_start(use.Pointer), "kxc_stream_start");
        }

        /// <summary>Stops acquisition; queued frames can still be waited for. No frame event runs after it returns.</summary>
        public void Stop()
        {
            using (var use = Enter()) KxCamDrException.Check(Layer.kxc_stream_stop(use.Pointer), "kxc_stream_stop");
        }

        /// <summary>Whether acquisition runs.</summary>
        public bool IsRunning
        {
            get
            {
                using (var use = Enter()) return Layer.kxc_stream_running(use.Pointer) != 0;
            }
        }

        /// <summary>The stream's counts; may be read from any thread at any time.</summary>
        public StreamStatistics Statistics
        {
            get
            {
                kxc_stream_stats stats;
                using (var use = Enter()) KxCamDrException.Check(Layer.kxc_stream_stats_get(use.Pointer, &stats), "kxc_stream_stats_get");
                return new StreamStatistics
                {
                    Delivered = (long)stats.delivered, Failed = (long)stats.failed, Dropped = (long)stats.dropped,
                    Skipped = (long)stats.skipped, Handed = (long)stats.handed,
                };
            }
        }

        /// <summary>The last exception a <see cref="FrameArrived"/> handler threw; null when none did.</summary>
        public Exception LastHandlerException { get { return Volatile.Read(ref handlerFailure); } }
        /// <summary>How many times a <see cref="FrameArrived"/> handler threw.</summary>
        public long HandlerExceptionCount { get { return Interlocked.Read(ref handlerFailures); } }

        internal static uint Milliseconds(TimeSpan timeout)
        {
            if (timeout == Timeout.InfiniteTimeSpan) return uint.MaxValue;
            if (timeout < TimeSpan.Zero) throw new ArgumentOutOfRangeException("timeout");
            double ms = Math.Ceiling(timeout.TotalMilliseconds);
            return ms >= uint.MaxValue ? uint.MaxValue - 1 : (uint)ms;
        }

        // The status of one wait, and the frame when it is 0.
        int WaitStatus(TimeSpan timeout, CancellationToken cancellation, out Frame frame)
        {
            frame = null;
            uint ms = Milliseconds(timeout);
            using (var use = Enter())
            using (var cancel = CancelBridge.For(cancellation))
            {
                kxc_frame* received;
                int status = Layer.kxc_stream_wait(use.Pointer, ms, cancel != null ? cancel.Token : IntPtr.Zero, &received);
                if (status == 0) frame = new Frame(received);
                return status;
            }
        }

        /// <summary>
        /// Waits for the next frame, which the caller then holds (dispose it). Throws
        /// <see cref="KxCamDrTimeoutException"/> when none comes in time,
        /// <see cref="OperationCanceledException"/> when cancelled, and
        /// <see cref="KxCamDrStateException"/> (<c>KXC_STOPPED</c>) when the stream is stopped and nothing is queued.
        /// </summary>
        public Frame Wait(TimeSpan timeout, CancellationToken cancellation = default(CancellationToken))
        {
            Frame frame;
            int status = WaitStatus(timeout, cancellation, out frame);
            if (status == Constants.KXC_CANCELLED) throw new OperationCanceledException(cancellation);
            KxCamDrException.Check(status, "kxc_stream_wait");
            return frame;
        }

        /// <summary>As <see cref="Wait(TimeSpan, CancellationToken)"/>, but answers false on a timeout.</summary>
        public bool TryWait(TimeSpan timeout, out Frame frame, CancellationToken cancellation = default(CancellationToken))
        {
            int status = WaitStatus(timeout, cancellation, out frame);
            if (status == Constants.KXC_TIMEOUT) return false;
            if (status == Constants.KXC_CANCELLED) throw new OperationCanceledException(cancellation);
            KxCamDrException.Check(status, "kxc_stream_wait");
            return true;
        }

        /// <summary>
        /// The frames as they come, until the stream is stopped (then the queued ones first)
        /// or cancellation throws <see cref="OperationCanceledException"/>. Each frame is the
        /// caller's to dispose.
        /// </summary>
        public IEnumerable<Frame> Frames(CancellationToken cancellation = default(CancellationToken))
        {
            while (true)
            {
                Frame frame;
                int status = WaitStatus(Timeout.InfiniteTimeSpan, cancellation, out frame);
                if (status == Constants.KXC_STOPPED) yield break;
                if (status == Constants.KXC_CANCELLED) throw new OperationCanceledException(cancellation);
                KxCamDrException.Check(status, "kxc_stream_wait");
                yield return frame;
            }
        }

        /// <summary>The frames until the stream is stopped; see <see cref="Frames"/>.</summary>
        public IEnumerator<Frame> GetEnumerator() { return Frames().GetEnumerator(); }
        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }

        // True on the delivery thread while it raises FrameArrived.
        [ThreadStatic] internal static bool Delivering;

        // The library's callback: on the delivery thread, for every frame of an
        // event stream. Nothing escapes it into the library.
        static void Deliver(IntPtr context, kxc_frame* frame)
        {
            FrameStream stream = null;
            Frame held = null;
            Delivering = true;
            try
            {
                stream = (FrameStream)GCHandle.FromIntPtr(context).Target;
                held = new Frame(frame);
                var args = new FrameEventArgs(held);
                var handlers = stream.FrameArrived;
                if (handlers != null) handlers(stream, args);
                if (!args.Kept) held.Dispose();
            }
            catch (Exception e)
            {
                if (held != null) held.Dispose();
                else Layer.kxc_frame_release(frame);
                if (stream != null)
                {
                    Volatile.Write(ref stream.handlerFailure, e);
                    Interlocked.Increment(ref stream.handlerFailures);
                }
            }
            finally
            {
                Delivering = false;
            }
        }

        /// <summary>Stops if running and closes the stream; frames held stay valid until disposed.</summary>
        public void Dispose()
        {
            // Stopping first wakes the waits of other threads (they answer
            // KXC_STOPPED), so they let go of the handle and the close, which
            // runs when the last of them returns, is not held up by them.
            try
            {
                using (var use = Enter()) Layer.kxc_stream_stop(use.Pointer);
            }
            catch (ObjectDisposedException)
            {
            }
            handle.Dispose();
            camera.Forget(this);
        }
    }
}
