// SimFixture.cs - the base of the camera tests: a known set of simulated cameras, the layer parts not built yet, and an open camera for the grab and stream tests.
using System;
using System.Threading;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    public unsafe class SimFixture
    {
        protected int cameraId;

        [SetUp]
        public void PlugOneCamera()
        {
            Assert.AreEqual(0, Sim.qmsim_clear());
            cameraId = Sim.Plug("mono", "M1");
        }

        [TearDown]
        public void UnplugAll()
        {
            // Cameras and frames a test let go of are finalised before the next test.
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Sim.qmsim_clear_faults();
            Sim.qmsim_clear();
        }

        // A part of the camera layer that answers KXC_INVALID_ARGUMENT to a
        // valid call is missing from the build: its tests fail at once, with
        // that said, instead of failing further in.
        static readonly Lazy<bool> StreamsBuilt = new Lazy<bool>(() =>
        {
            IntPtr token;
            if (Layer.kxc_cancel_create(&token) != 0) return false;
            Layer.kxc_cancel_destroy(token);
            return true;
        });
        static readonly Lazy<bool> FeaturesBuilt = new Lazy<bool>(() => Layer.kxc_feature_count() > 0);
        static readonly Lazy<bool> ListBuilt = new Lazy<bool>(() =>
        {
            int count;
            return Layer.kxc_list_cameras(null, 0, &count) != Constants.KXC_INVALID_ARGUMENT;
        });
        static readonly Lazy<bool> ConversionsBuilt = new Lazy<bool>(() =>
        {
            byte pixel = 7;
            ushort value;
            return Layer.kxc_unpack16(&pixel, (UIntPtr)1, 1, 1, PixelFormat.FromName("Mono8").Pfnc, &value, (UIntPtr)1) == 0;
        });

        protected static void RequireStreams() { Require(StreamsBuilt.Value, "streams and grabs"); }
        protected static void RequireFeatures() { Require(FeaturesBuilt.Value, "features and settings"); }
        protected static void RequireCameraList() { Require(ListBuilt.Value, "camera list"); }
        protected static void RequireConversions() { Require(ConversionsBuilt.Value, "pixel conversions"); }

        static void Require(bool built, string part)
        {
            if (!built) Assert.Fail("The camera layer's " + part + " do not work in this build");
        }

        // A bounded wait for a condition another thread makes true.
        protected static void WaitUntil(Func<bool> condition, string what, int milliseconds = 5000)
        {
            var deadline = DateTime.UtcNow.AddMilliseconds(milliseconds);
            while (!condition())
            {
                if (DateTime.UtcNow > deadline) Assert.Fail("timed out waiting for " + what);
                Thread.Sleep(5);
            }
        }

        // Collects until the finalisers of objects dropped so far have run.
        protected static void CollectAll()
        {
            for (int i = 0; i < 3; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }
    }

    // The grab and stream tests' camera: M1 open with 64 x 48 Mono8 frames,
    // closed before the simulated cameras are unplugged.
    public class OpenCameraFixture : SimFixture
    {
        protected Camera camera;

        [SetUp]
        public void OpenTheCamera()
        {
            RequireStreams();
            camera = Camera.Open("M1");
            Assert.AreEqual(0, Driver.KXSetOutputWindow(camera.DriverHandle, 0, 0, 64, 48));
        }

        [TearDown]
        public void CloseTheCamera() { if (camera != null) camera.Dispose(); }

        protected void SoftwareTrigger() { Assert.AreEqual(0, Driver.KXSetSnapMode(camera.DriverHandle, 1)); }
    }
}
