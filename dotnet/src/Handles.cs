// Handles.cs - the SafeHandles that end a camera, a stream and a frame exactly once, also from a finaliser.
using System;
using System.Runtime.InteropServices;
using KxCamDr.Native;

namespace KxCamDr
{
    // An open kxc_camera*. kxc_close runs once, when the last user lets go:
    // a call in flight on another thread holds a reference, and so does the
    // camera's open stream, so the camera outlives both.
    internal sealed class CameraHandle : SafeHandle
    {
        internal CameraHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        internal void Set(IntPtr camera) { SetHandle(camera); }

        protected override bool ReleaseHandle()
        {
            // The camera is closed whatever kxc_close answers.
            Layer.kxc_close(handle);
            return true;
        }
    }

    // An open kxc_stream*, which holds its camera open until it is closed,
    // and the context of its frame callback, freed once no callback can run.
    internal sealed class StreamHandle : SafeHandle
    {
        CameraHandle camera;
        GCHandle context;

        internal StreamHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        internal void Set(IntPtr stream, CameraHandle owner, GCHandle callbackContext)
        {
            context = callbackContext;
            bool added = false;
            owner.DangerousAddRef(ref added);
            camera = owner;
            SetHandle(stream);
        }

        protected override bool ReleaseHandle()
        {
            Layer.kxc_stream_close(handle);
            if (context.IsAllocated) context.Free();
            camera.DangerousRelease();
            return true;
        }
    }

    // A reference on a SafeHandle for the length of a call, so that another
    // thread's Dispose cannot end the object under it: using (var use = ...).
    internal struct HandleUse : IDisposable
    {
        readonly SafeHandle owner;
        internal readonly IntPtr Pointer;

        internal HandleUse(SafeHandle owner, string name, string disposedMessage = null)
        {
            bool added = false;
            try
            {
                owner.DangerousAddRef(ref added);
            }
            catch (ObjectDisposedException)
            {
                throw disposedMessage != null ? new ObjectDisposedException(name, disposedMessage)
                                              : new ObjectDisposedException(name);
            }
            this.owner = owner;
            Pointer = owner.DangerousGetHandle();
        }

        public void Dispose() { if (owner != null) owner.DangerousRelease(); }
    }

    // A held const kxc_frame*: released once, by Dispose or the finaliser.
    internal sealed class FrameHandle : SafeHandle
    {
        internal FrameHandle(IntPtr frame) : base(IntPtr.Zero, true) { SetHandle(frame); }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        protected override unsafe bool ReleaseHandle()
        {
            Layer.kxc_frame_release((kxc_frame*)handle);
            return true;
        }
    }

    // A kxc_cancel* fired by a CancellationToken for the length of one call.
    internal sealed unsafe class CancelBridge : IDisposable
    {
        internal readonly IntPtr Token;
        System.Threading.CancellationTokenRegistration registration;

        CancelBridge(IntPtr token, System.Threading.CancellationToken cancellation)
        {
            Token = token;
            registration = cancellation.Register(state => Layer.kxc_cancel_fire((IntPtr)state), token);
        }

        // null when the token can never be cancelled: the call then takes no token.
        internal static CancelBridge For(System.Threading.CancellationToken cancellation)
        {
            cancellation.ThrowIfCancellationRequested();
            if (!cancellation.CanBeCanceled) return null;
            IntPtr token;
            KxCamDrException.Check(Layer.kxc_cancel_create(&token), "kxc_cancel_create");
            return new CancelBridge(token, cancellation);
        }

        public void Dispose()
        {
            // Waits for a firing in progress, so the token is never fired after it is freed.
            registration.Dispose();
            Layer.kxc_cancel_destroy(Token);
        }
    }
}
