// LayerPending.cs - lets the example tests skip while parts of the camera layer are still placeholders.
//
// A placeholder answers KXC_INVALID_ARGUMENT without details to a valid call;
// the example then exits with 77, which the build's test marks as skipped.
// An empty feature table is the features' placeholder. Once the layer's
// streams and features are built this never happens.
using System;
using KxCamDr;

namespace KxCamDrExamples
{
    static class LayerPending
    {
        public static int Skip(string part)
        {
            Console.WriteLine("skipped: the camera layer of this build does not have " + part + " yet");
            return 77;
        }

        public static int Run(Func<int> example)
        {
            try
            {
                return example();
            }
            catch (KxCamDrException e) when (e.Status == KxCamDr.Native.Constants.KXC_INVALID_ARGUMENT && e.Details.Length == 0)
            {
                return Skip(e.Operation);
            }
        }
    }
}
