// CheckExports.cs - KxCamDr.Net.dll's stdcall declarations against the built Windows DLLs themselves.
//
//   mono check_exports.exe KxCamDr.Net.dll NM (CLASS DLL IMPORT_LIB)...
//
// Wine here cannot host a .NET runtime (no wine-mono), so the assembly's
// Windows path cannot run against the DLLs; this checks what that path would
// call instead: for each declaration class (Driver, Layer), every exported
// name of the DLL's PE export directory is declared and nothing else, the
// DllImport names that DLL, and the argument bytes of each declaration in a
// 32-bit process equal the stdcall decoration of the DLL's import library
// (_name@bytes, what a C caller links against). Every difference is listed.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;

static class CheckExports
{
    // The names of a PE file's export directory.
    static List<string> ExportNames(string path)
    {
        byte[] image = File.ReadAllBytes(path);
        Func<int, int> u32 = at => BitConverter.ToInt32(image, at);
        Func<int, int> u16 = at => BitConverter.ToUInt16(image, at);
        int pe = u32(0x3C);
        if (u32(pe) != 0x4550) throw new InvalidDataException(path + ": not a PE file");
        int sections = u16(pe + 6), optional = pe + 24, optionalSize = u16(pe + 20);
        if (u16(optional) != 0x10B) throw new InvalidDataException(path + ": not a 32-bit image");
        int exportRva = u32(optional + 96);
        int table = optional + optionalSize;
        Func<int, int> offset = rva =>
        {
            for (int i = 0; i < sections; ++i)
            {
                int s = table + 40 * i, va = u32(s + 12), size = Math.Max(u32(s + 8), u32(s + 16)), raw = u32(s + 20);
                if (rva >= va && rva < va + size) return rva - va + raw;
            }
            throw new InvalidDataException(path + ": RVA 0x" + rva.ToString("X") + " outside every section");
        };
        int directory = offset(exportRva);
        int count = u32(directory + 24), names = offset(u32(directory + 32));
        var result = new List<string>();
        for (int i = 0; i < count; ++i)
        {
            int at = offset(u32(names + 4 * i)), end = at;
            while (image[end] != 0) ++end;
            result.Add(Encoding.ASCII.GetString(image, at, end - at));
        }
        return result;
    }

    // name -> argument bytes from the stdcall decoration of an import library's symbols.
    static Dictionary<string, int> DecoratedBytes(string nm, string importLib)
    {
        var start = new ProcessStartInfo(nm, "\"" + importLib + "\"") { UseShellExecute = false, RedirectStandardOutput = true };
        var process = Process.Start(start);
        string output = process.StandardOutput.ReadToEnd();
        process.WaitForExit();
        if (process.ExitCode != 0) throw new InvalidOperationException(nm + " failed on " + importLib);
        var bytes = new Dictionary<string, int>();
        foreach (Match m in Regex.Matches(output, @" T _(\w+)@(\d+)\s*$", RegexOptions.Multiline))
            bytes[m.Groups[1].Value] = int.Parse(m.Groups[2].Value);
        return bytes;
    }

    static int ArgumentBytes32(MethodInfo method)
    {
        return method.GetParameters().Sum(p =>
        {
            Type t = p.ParameterType;
            return t == typeof(long) || t == typeof(ulong) || t == typeof(double) ? 8 : 4;
        });
    }

    static int Main(string[] args)
    {
        var assembly = Assembly.LoadFrom(args[0]);
        string nm = args[1];
        var problems = new List<string>();
        int checkedCount = 0;
        for (int i = 2; i + 2 < args.Length; i += 3)
        {
            string cls = args[i], dll = args[i + 1], importLib = args[i + 2];
            var win32 = assembly.GetType("KxCamDr.Native." + cls).GetNestedType("Win32", BindingFlags.NonPublic);
            var imports = win32.GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                               .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0).ToList();
            var exported = ExportNames(dll);
            var decorated = DecoratedBytes(nm, importLib);
            foreach (var name in exported.Except(imports.Select(m => m.Name)))
                problems.Add(cls + ": " + Path.GetFileName(dll) + " exports " + name + ", which the assembly does not declare");
            foreach (var method in imports)
            {
                ++checkedCount;
                var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
                if (!exported.Contains(method.Name))
                    problems.Add(cls + "." + method.Name + ": not exported by " + Path.GetFileName(dll));
                if (!string.Equals(import.Value, Path.GetFileName(dll), StringComparison.OrdinalIgnoreCase))
                    problems.Add(cls + "." + method.Name + ": imported from " + import.Value + ", not " + Path.GetFileName(dll));
                if (import.CallingConvention != CallingConvention.StdCall)
                    problems.Add(cls + "." + method.Name + ": " + import.CallingConvention + ", not StdCall");
                int bytes;
                if (!decorated.TryGetValue(method.Name, out bytes))
                    problems.Add(cls + "." + method.Name + ": no _" + method.Name + "@N in " + Path.GetFileName(importLib));
                else if (bytes != ArgumentBytes32(method))
                    problems.Add(cls + "." + method.Name + ": " + ArgumentBytes32(method) + " argument bytes, the DLL takes " + bytes);
            }
        }
        foreach (var problem in problems) Console.WriteLine(problem);
        Console.WriteLine("{0} declarations checked, {1} differences", checkedCount, problems.Count);
        return problems.Count == 0 && checkedCount > 0 ? 0 : 1;
    }
}
