// ExampleRun.cs - runs an example's body and turns a failure of the library into a message and exit status 1.
using System;
using KxCamDr;

namespace KxCamDrExamples
{
    static class ExampleRun
    {
        public static int Run(Func<int> example)
        {
            try
            {
                return example();
            }
            catch (KxCamDrException e)
            {
                Console.Error.WriteLine(e.Message);
                return 1;
            }
        }

        // An example that cannot do its work on this camera says why and fails.
        public static int Fail(string what)
        {
            Console.Error.WriteLine("the camera has no " + what);
            return 1;
        }
    }
}
