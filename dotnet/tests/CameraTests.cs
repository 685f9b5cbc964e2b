// CameraTests.cs - opening and closing: Dispose and the finaliser end a camera once, never twice, and nothing leaks.
using System;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public unsafe class CameraTests : SimFixture
    {
        [Test]
        public void OpensBySerialAndReachesTheDriversRawExportsThroughItsHandle()
        {
            using (var camera = Camera.Open("M1"))
            {
                Assert.AreEqual("M1", camera.Serial);
                Assert.AreEqual(1, Sim.qmsim_is_open(cameraId));
                Assert.AreEqual(0, Driver.KXSetOutputWindow(camera.DriverHandle, 0, 0, 320, 240));
                var geometry = camera.Geometry;
                Assert.AreEqual(320, geometry.Width);
                Assert.AreEqual(240, geometry.Height);
                Assert.AreEqual("Mono8", geometry.Format.Name);
                Assert.AreEqual(320 * 240, geometry.Bytes);
                camera.Trigger();
            }
            Assert.AreEqual(0, Sim.qmsim_is_open(cameraId));
        }

        [Test]
        public void ADisposedCameraRefusesCallsAndDisposesAgainQuietly()
        {
            var camera = Camera.Open(1);
            IntPtr handle = camera.DriverHandle;
            camera.Dispose();
            Assert.IsTrue(camera.IsDisposed);
            Assert.DoesNotThrow(camera.Dispose);
            Assert.Throws<ObjectDisposedException>(() => { var g = camera.Geometry; });
            Assert.Throws<ObjectDisposedException>(camera.Trigger);
            // The driver's handle ended with it.
            Assert.AreEqual(Constants.STATUS_DEVICE_HANDLE_INVALID, Driver.KXTriggerShot(handle));
        }

        // Opens a camera and lets go of it on a thread of its own: Mono scans
        // stacks conservatively, and a stale slot of this thread's stack could
        // keep the camera reachable.
        static void OpenAndDrop(int position)
        {
            var thread = new System.Threading.Thread(() => Camera.Open(position));
            thread.Start();
            Assert.IsTrue(thread.Join(5000));
        }

        [Test]
        public void AForgottenCameraIsClosedByItsFinaliser()
        {
            OpenAndDrop(1);
            CollectAll();
            Assert.AreEqual(0, Sim.qmsim_is_open(cameraId));
            using (Camera.Open(1)) Assert.AreEqual(1, Sim.qmsim_is_open(cameraId));
        }

        [Test]
        public void ACameraDisposedAndThenFinalisedIsNotEndedTwice()
        {
            // Ending a camera twice would close whichever camera the driver
            // opened since: the second camera must stay open.
            int second = Sim.Plug("mono", "M2");
            var first = Camera.Open("M1");
            first.Dispose();
            using (var other = Camera.Open("M2"))
            {
                first.Dispose();
                first = null;
                CollectAll();
                Assert.AreEqual(1, Sim.qmsim_is_open(second));
                Assert.DoesNotThrow(() => { var g = other.Geometry; });
            }
        }

        [Test]
        public void AThousandOpenAndCloseCyclesLeaveNothingOpen()
        {
            long before = GC.GetTotalMemory(true);
            for (int i = 0; i < 1000; ++i)
            {
                if (i % 2 == 0)
                {
                    using (var camera = Camera.Open("M1")) Assert.AreEqual("M1", camera.Serial);
                }
                else
                {
                    OpenAndDrop(1);
                    CollectAll();
                }
                Assert.AreEqual(0, Sim.qmsim_is_open(cameraId), "cycle " + i);
            }
            long after = GC.GetTotalMemory(true);
            Assert.That(after - before, Is.LessThan(1 << 20), "managed memory grew by " + (after - before) + " bytes");
        }
    }

    [TestFixture]
    public class PixelFormatTests
    {
        [Test]
        public void TheTableNamesItsFormatsAndSizesFrames()
        {
            Assert.That(PixelFormat.All.Count, Is.GreaterThan(5));
            var mono8 = PixelFormat.FromName("mono8");
            Assert.AreEqual("Mono8", mono8.Name);
            Assert.AreEqual(8, mono8.BitsPerPixel);
            Assert.AreEqual(BayerPattern.None, mono8.Bayer);
            Assert.AreSame(mono8, PixelFormat.FromPfnc(mono8.Pfnc));
            Assert.AreEqual(640 * 480, mono8.FrameBytes(640, 480));
            var packed = PixelFormat.FromName("Mono12Packed");
            Assert.AreEqual(PixelPacking.Packed12, packed.Packing);
            Assert.AreEqual(12, packed.SignificantBits);
            Assert.AreEqual((3 * 3 * 12 + 7) / 8, packed.FrameBytes(3, 3));
            Assert.AreEqual(BayerPattern.RG, PixelFormat.FromName("BayerRG8").Bayer);
        }

        [Test]
        public void UnknownFormatsAreNotFound()
        {
            Assert.IsNull(PixelFormat.FindByName("Mono99"));
            var e = Assert.Throws<KxCamDrNotFoundException>(() => PixelFormat.FromName("Mono99"));
            Assert.AreEqual(KxCamDr.Native.Constants.KXC_UNKNOWN_FORMAT, e.Status);
            Assert.Throws<KxCamDrNotFoundException>(() => PixelFormat.FromPfnc(0xDEADBEEF));
        }
    }
}
