// DeclarationTests.cs - the generated declarations against the DLLs' export tables, conventions and structure layouts.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public class DeclarationTests
    {
        internal static string SourceFile(params string[] parts)
        {
            string root = Environment.GetEnvironmentVariable("KXCAMDR_SOURCE_DIR");
            Assert.IsNotNull(root, "KXCAMDR_SOURCE_DIR names the source tree");
            return Path.Combine(new[] { root }.Concat(parts).ToArray());
        }

        // name -> argument bytes of KXCAMDR.dll's checked export table.
        internal static Dictionary<string, int> DriverExportTable()
        {
            var rows = new Dictionary<string, int>();
            foreach (var line in File.ReadAllLines(SourceFile("tests", "windows", "export_table.txt")))
            {
                if (line.Trim().Length == 0 || line.StartsWith("#")) continue;
                var fields = line.Split(new[] { ' ', '\t' }, StringSplitOptions.RemoveEmptyEntries);
                rows.Add(fields[1], int.Parse(fields[2]));
            }
            return rows;
        }

        // name -> argument bytes of KXCAMERA.dll's .def (name@bytes).
        internal static Dictionary<string, int> LayerDefTable()
        {
            var rows = new Dictionary<string, int>();
            foreach (Match m in Regex.Matches(File.ReadAllText(SourceFile("kxcamera", "kxcamera.def")), @"^\s+(\w+)@(\d+)\s*$",
                                              RegexOptions.Multiline))
                rows.Add(m.Groups[1].Value, int.Parse(m.Groups[2].Value));
            return rows;
        }

        // What a stdcall function removes from the stack in a 32-bit process:
        // every argument takes 4 bytes, 64-bit integers and doubles 8.
        internal static int ArgumentBytes32(MethodInfo method)
        {
            int bytes = 0;
            foreach (var p in method.GetParameters())
            {
                Type t = p.ParameterType;
                bytes += t == typeof(long) || t == typeof(ulong) || t == typeof(double) ? 8 : 4;
            }
            return bytes;
        }

        internal static MethodInfo[] Imports(Type declarations, string platform)
        {
            var nested = declarations.GetNestedType(platform, BindingFlags.NonPublic);
            return nested.GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                         .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0).ToArray();
        }

        static Dictionary<string, int> Win32Bytes(Type declarations)
        {
            return Imports(declarations, "Win32").ToDictionary(m => m.Name, ArgumentBytes32);
        }

        [Test]
        public void TheDriversStdcallDeclarationsAreItsExportTableNameForNameAndByteForByte()
        {
            var table = DriverExportTable();
            Assert.AreEqual(42, table.Count);
            CollectionAssert.AreEquivalent(table, Win32Bytes(typeof(Driver)));
            CollectionAssert.AreEquivalent(table.Keys, Driver.ExportNames);
        }

        [Test]
        public void TheLayersStdcallDeclarationsAreItsDefFileNameForNameAndByteForByte()
        {
            var table = LayerDefTable();
            Assert.That(table.Count, Is.GreaterThan(40));
            CollectionAssert.AreEquivalent(table, Win32Bytes(typeof(Layer)));
            CollectionAssert.AreEquivalent(table.Keys, Layer.ExportNames);
        }

        [TestCase(typeof(Driver), "Win32", "KXCAMDR.dll", CallingConvention.StdCall)]
        [TestCase(typeof(Driver), "Posix", "libkxcamdr.so.1", CallingConvention.Cdecl)]
        [TestCase(typeof(Layer), "Win32", "KXCAMERA.dll", CallingConvention.StdCall)]
        [TestCase(typeof(Layer), "Posix", "libkxcamera.so.1", CallingConvention.Cdecl)]
        public void EachPlatformsDeclarationsNameItsLibraryAndConvention(Type declarations, string platform, string library,
                                                                         CallingConvention convention)
        {
            var imports = Imports(declarations, platform);
            Assert.AreEqual(((string[])declarations.GetField("ExportNames").GetValue(null)).Length, imports.Length);
            foreach (var method in imports)
            {
                var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
                Assert.AreEqual(library, import.Value, method.Name);
                Assert.AreEqual(convention, import.CallingConvention, method.Name);
                Assert.IsTrue(import.ExactSpelling, method.Name);
                // The public method a caller uses has the same signature.
                var types = method.GetParameters().Select(p => p.ParameterType).ToArray();
                var facade = declarations.GetMethod(method.Name, BindingFlags.Static | BindingFlags.Public, null, types, null);
                Assert.IsNotNull(facade, method.Name);
                Assert.AreEqual(method.ReturnType, facade.ReturnType, method.Name);
            }
        }

        [Test]
        public void TheAssemblysFileNameIsNoNativeLibrarysEvenWithoutRegardToCase()
        {
            // Windows ignores case in file names: an assembly named like
            // KXCAMDR.dll would replace the driver in the application's folder.
            string assembly = Path.GetFileName(typeof(Camera).Assembly.Location);
            Assert.AreEqual("KxCamDr.Net.dll", assembly);
            foreach (var type in new[] { typeof(Driver), typeof(Layer) })
                foreach (var method in Imports(type, "Win32"))
                {
                    var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
                    Assert.AreNotEqual(assembly.ToUpperInvariant(), import.Value.ToUpperInvariant());
                }
        }

        // Sizes a structure has in a 32-bit process (pointers of 4 bytes, each
        // field aligned to its size as the i686 compilers of Windows do).
        static int Size32(Type structure)
        {
            int size = 0, largest = 1;
            foreach (var field in structure.GetFields(BindingFlags.Instance | BindingFlags.Public))
            {
                int bytes, align;
                var fixedBuffer = (System.Runtime.CompilerServices.FixedBufferAttribute)field
                    .GetCustomAttributes(typeof(System.Runtime.CompilerServices.FixedBufferAttribute), false).FirstOrDefault();
                if (fixedBuffer != null)
                {
                    align = Marshal.SizeOf(fixedBuffer.ElementType);
                    bytes = align * fixedBuffer.Length;
                }
                else if (field.FieldType.IsPointer || field.FieldType == typeof(IntPtr) || field.FieldType == typeof(UIntPtr))
                {
                    bytes = align = 4;
                }
                else
                {
                    bytes = align = Marshal.SizeOf(field.FieldType);
                }
                size = (size + align - 1) / align * align + bytes;
                largest = Math.Max(largest, align);
            }
            return (size + largest - 1) / largest * largest;
        }

        [Test]
        public void StructuresHaveTheHeadersSizesIn32BitAndIn64BitProcesses()
        {
            // The sizes kxcamdr.h asserts for 32-bit targets.
            Assert.AreEqual(768, Size32(typeof(DeviceDescriptor)));
            Assert.AreEqual(16, Size32(typeof(SnapInfo)));
            Assert.AreEqual(24, Size32(typeof(QueryRequest)));
            // The layer's frame: three 64-bit counts, six 32-bit facts, the
            // pixels' address, and the padding to the 64-bit alignment.
            Assert.AreEqual(56, Size32(typeof(kxc_frame)));
            Assert.AreEqual(48, (int)Marshal.OffsetOf(typeof(kxc_frame), "data"));
            Assert.AreEqual(5 * 4 + 4 * 4, Size32(typeof(kxc_feature_info)));
            Assert.AreEqual(4 + 6 * 4, Size32(typeof(kxc_pixel_format)));
            Assert.AreEqual(16 + 3 * 64, Size32(typeof(kxc_camera_info)));
            if (IntPtr.Size == 8)
            {
                Assert.AreEqual(56, Marshal.SizeOf(typeof(kxc_frame)));
                Assert.AreEqual(208, Marshal.SizeOf(typeof(kxc_camera_info)));
                Assert.AreEqual(32, Marshal.SizeOf(typeof(kxc_stream_config)));
                Assert.AreEqual(56, Marshal.SizeOf(typeof(kxc_feature_info)));
                Assert.AreEqual(32, Marshal.SizeOf(typeof(kxc_pixel_format)));
            }
        }
    }
}
