// FeatureTests.cs - features by name with units and ranges, typed properties, settings files and the camera list.
using System;
using System.IO;
using System.Linq;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public class FeatureTests : SimFixture
    {
        Camera camera;

        [SetUp]
        public void OpenTheCamera()
        {
            RequireFeatures();
            camera = Camera.Open("M1");
        }

        [TearDown]
        public void CloseTheCamera() { if (camera != null) camera.Dispose(); }

        [Test]
        public void AFeatureHasItsUnitAndRangeAndTakesValuesInIt()
        {
            var exposure = camera.Features["ExposureTime"];
            Assert.AreEqual("us", exposure.Unit);
            Assert.AreEqual(FeatureType.Float, exposure.Type);
            Assert.IsTrue(exposure.IsReadable && exposure.IsWritable);
            var range = exposure.Range;
            Assert.That(range.Maximum, Is.GreaterThan(range.Minimum));
            double wanted = range.Minimum + range.Step * Math.Floor((range.Maximum - range.Minimum) / range.Step / 2);
            camera.ExposureTime = wanted;
            Assert.AreEqual(wanted, camera.ExposureTime, Math.Max(range.Step, 1e-9));
            // The library's own name is the same exposure in milliseconds.
            var milliseconds = camera.Features["exposure"];
            Assert.AreEqual("ms", milliseconds.Unit);
            Assert.AreEqual(camera.ExposureTime / 1000, milliseconds.Number, Math.Max(range.Step, 1e-9) / 1000);
        }

        [Test]
        public void AValueOffTheRangeIsRefusedWithTheLimitNamed()
        {
            var exposure = camera.Features["ExposureTime"];
            double beyond = exposure.Range.Maximum * 2 + 1;
            var e = Assert.Throws<KxCamDrArgumentException>(() => exposure.Number = beyond);
            Assert.AreEqual(Constants.KXC_BAD_VALUE, e.Status);
            Assert.That(e.Details, Is.Not.Empty);
        }

        [Test]
        public void UnknownNamesAreNotFoundAndEnumerationsOfferTheirChoices()
        {
            Assert.IsFalse(camera.Features.Contains("NoSuchFeature"));
            var e = Assert.Throws<KxCamDrNotFoundException>(() => { var f = camera.Features["NoSuchFeature"]; });
            Assert.AreEqual(Constants.KXC_UNKNOWN_FEATURE, e.Status);
            CollectionAssert.Contains(camera.Features["PixelFormat"].Choices, "Mono8");
            Assert.AreEqual("Mono8", camera.PixelFormat.Name);
            Assert.That(camera.Features.Count(), Is.GreaterThan(5));
            Assert.IsTrue(camera.Features.All(f => f.Name.Length > 0));
        }

        [Test]
        public void SettingsGoToAFileAndComeBack()
        {
            var exposure = camera.Features["ExposureTime"];
            var range = exposure.Range;
            string path = Path.Combine(Path.GetTempPath(), "kxcamdr-dotnet-" + Guid.NewGuid() + ".json");
            try
            {
                exposure.Number = range.Minimum;
                camera.SaveSettings(path);
                exposure.Number = range.Maximum;
                var report = camera.LoadSettings(path);
                Assert.IsTrue(report.Complete, string.Join("\n", report.NotApplied));
                Assert.AreEqual(range.Minimum, exposure.Number, Math.Max(range.Step, 1e-9));
                StringAssert.Contains("kxcamera-settings", camera.SettingsText());
                var bad = Assert.Throws<KxCamDrSettingsException>(() => camera.ApplySettingsText("not json"));
                Assert.AreEqual(Constants.KXC_BAD_FILE, bad.Status);
            }
            finally
            {
                File.Delete(path);
            }
        }
    }

    [TestFixture]
    public class CameraListTests : SimFixture
    {
        [Test]
        public void TheListNamesEachCameraAndOpensIt()
        {
            RequireCameraList();
            Sim.Plug("mono", "M2");
            var cameras = Camera.List();
            CollectionAssert.AreEquivalent(new[] { "M1", "M2" }, cameras.Select(c => c.Serial));
            Assert.AreEqual(new[] { 1, 2 }, cameras.Select(c => c.Position).ToArray());
            using (var camera = cameras.First(c => c.Serial == "M2").Open())
            {
                Assert.AreEqual("M2", camera.Serial);
                // An open camera cannot be read: it is listed as open, without its serial.
                var listed = Camera.List();
                Assert.AreEqual(2, listed.Count);
                Assert.AreEqual(1, listed.Count(c => c.OpenElsewhere));
                Assert.IsTrue(listed.Any(c => c.Serial == "M1" && !c.OpenElsewhere));
            }
        }
    }
}
