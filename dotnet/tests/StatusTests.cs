// StatusTests.cs - statuses as exceptions of their family, with the name, the text and the layer's details; the 32-bit refusal.
using System;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public class StatusTests : SimFixture
    {
        [TestCase(Constants.STATUS_NO_DEVICE_FOUND, typeof(KxCamDrNotFoundException))]
        [TestCase(Constants.KXC_UNKNOWN_FEATURE, typeof(KxCamDrNotFoundException))]
        [TestCase(Constants.STATUS_HW_IO_ERROR, typeof(KxCamDrHardwareException))]
        [TestCase(Constants.STATUS_HW_IO_TIMEOUT, typeof(KxCamDrHardwareException))]
        [TestCase(Constants.STATUS_PARAMETER_OUT_OF_BOUND, typeof(KxCamDrArgumentException))]
        [TestCase(Constants.KXC_BAD_VALUE, typeof(KxCamDrArgumentException))]
        [TestCase(Constants.STATUS_IN_WORK, typeof(KxCamDrStateException))]
        [TestCase(Constants.STATUS_DEVICE_HANDLE_INVALID, typeof(KxCamDrStateException))]
        [TestCase(Constants.KXC_STOPPED, typeof(KxCamDrStateException))]
        [TestCase(Constants.STATUS_NOT_SUPPORT_INTERFACE, typeof(KxCamDrNotSupportedException))]
        [TestCase(Constants.KXC_TIMEOUT, typeof(KxCamDrTimeoutException))]
        [TestCase(Constants.KXC_BAD_FILE, typeof(KxCamDrSettingsException))]
        [TestCase(-99, typeof(KxCamDrException))]
        public void EachStatusBecomesTheExceptionOfItsFamilyWithItsName(int status, Type family)
        {
            var e = KxCamDrException.From(status, "op", "the details");
            Assert.AreEqual(family, e.GetType());
            Assert.AreEqual(status, e.Status);
            Assert.AreEqual(Status.Name(status), e.StatusName);
            StringAssert.StartsWith("op: " + e.StatusName + " (" + status + "): ", e.Message);
            StringAssert.EndsWith("[the details]", e.Message);
        }

        [Test]
        public void StatusNamesAndTextsComeFromTheLibraries()
        {
            Assert.AreEqual("STATUS_HW_IO_ERROR", Status.Name(Constants.STATUS_HW_IO_ERROR));
            Assert.AreEqual("KXC_TIMEOUT", Status.Name(Constants.KXC_TIMEOUT));
            Assert.AreEqual("KXC_UNKNOWN_STATUS", Status.Name(-12345));
            Assert.That(Status.Text(Constants.KXC_TIMEOUT), Is.Not.Empty);
            Assert.AreEqual("1.0.0", Status.LayerVersion);
        }

        [Test]
        public void AFailedOpenThrowsWithTheStatusAndTheLayersDetails()
        {
            using (Camera.Open("M1"))
            {
                var e = Assert.Throws<KxCamDrStateException>(() => Camera.Open(1));
                Assert.AreEqual(Constants.STATUS_IN_WORK, e.Status);
                Assert.AreEqual("STATUS_IN_WORK", e.StatusName);
                StringAssert.Contains("BeginKXDevice(1): STATUS_IN_WORK", e.Details);
            }
            var missing = Assert.Throws<KxCamDrNotFoundException>(() => Camera.Open("no such serial"));
            Assert.AreEqual(Constants.STATUS_NO_DEVICE_FOUND, missing.Status);
            // A raw export's status does not borrow the layer's details of that earlier failure.
            var raw = Assert.Throws<KxCamDrStateException>(() => KxCamDrException.CheckDriver(Driver.KXTriggerShot(IntPtr.Zero), "KXTriggerShot"));
            Assert.AreEqual("", raw.Details);
        }

        [Test]
        public void A64BitWindowsProcessIsToldToBuildForX86()
        {
            var refusal = Platform.MismatchFor(true, 8);
            Assert.IsInstanceOf<PlatformNotSupportedException>(refusal);
            StringAssert.Contains("KXCAMDR.dll is a 32-bit DLL and needs a 32-bit process", refusal.Message);
            StringAssert.Contains("this process is 64-bit", refusal.Message);
            StringAssert.Contains("<PlatformTarget>x86</PlatformTarget>", refusal.Message);
            Assert.IsNull(Platform.MismatchFor(true, 4));
            Assert.IsNull(Platform.MismatchFor(false, 8));
            // This process (Linux, 64-bit) uses the native libraries as it is.
            Assert.IsFalse(Platform.IsWindows);
            Assert.DoesNotThrow(Platform.RequireProcessFitsDll);
        }
    }
}
