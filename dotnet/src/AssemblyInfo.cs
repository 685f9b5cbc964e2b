// AssemblyInfo.cs - what KxCamDr.Net.dll says about itself: its version and the framework it is built for.
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Versioning;

[assembly: AssemblyTitle("KxCamDr.Net")]
[assembly: AssemblyDescription(".NET access to the KXCAMDR driver and its camera layer")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: AssemblyFileVersion("1.0.0.0")]
// Built against the .NET Framework 4.6.2 reference assemblies: .NET Framework
// projects reference it directly, and modern .NET on Windows loads it through
// its .NET Framework compatibility (it uses nothing .NET lacks).
[assembly: TargetFramework(".NETFramework,Version=v4.6.2", FrameworkDisplayName = ".NET Framework 4.6.2")]
[assembly: InternalsVisibleTo("KxCamDr.Tests")]
