// Exceptions.cs - failures of the driver and the layer as exceptions that carry the status and its name.
using System;
using System.Collections.Generic;
using C = KxCamDr.Native.Constants;

namespace KxCamDr
{
    /// <summary>A call of the driver or the layer answered a status other than success.</summary>
    /// <remarks>Each family of statuses has a subclass, so that an application can catch
    /// "the camera went away" apart from "that value is off its range".</remarks>
    public class KxCamDrException : Exception
    {
        /// <summary>The status: 0 to -20 from the driver, -100 and below from the layer.</summary>
        public int Status { get; }
        /// <summary>The status's symbolic name, e.g. <c>STATUS_HW_IO_ERROR</c> or <c>KXC_TIMEOUT</c>.</summary>
        public string StatusName { get; }
        /// <summary>What was called, e.g. <c>kxc_open</c>.</summary>
        public string Operation { get; }
        /// <summary>The layer's details of the failure (which limit a value broke, which driver call
        /// answered what); "" when it gave none.</summary>
        public string Details { get; }

        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrException(int status, string operation, string details)
            : base(Describe(status, operation, details))
        {
            Status = status;
            StatusName = KxCamDr.Status.Name(status);
            Operation = operation ?? "";
            Details = details ?? "";
        }

        static string Describe(int status, string operation, string details)
        {
            string text = (string.IsNullOrEmpty(operation) ? "" : operation + ": ") +
                          KxCamDr.Status.Name(status) + " (" + status + "): " + KxCamDr.Status.Text(status);
            return string.IsNullOrEmpty(details) ? text : text + " [" + details + "]";
        }

        // The family each status belongs to, as data: status -> constructor.
        static readonly Dictionary<int, Func<int, string, string, KxCamDrException>> Families = BuildFamilies();

        static Dictionary<int, Func<int, string, string, KxCamDrException>> BuildFamilies()
        {
            var table = new Dictionary<int, Func<int, string, string, KxCamDrException>>();
            Func<int, string, string, KxCamDrException> notFound = (s, o, d) => new KxCamDrNotFoundException(s, o, d);
            Func<int, string, string, KxCamDrException> hardware = (s, o, d) => new KxCamDrHardwareException(s, o, d);
            Func<int, string, string, KxCamDrException> argument = (s, o, d) => new KxCamDrArgumentException(s, o, d);
            Func<int, string, string, KxCamDrException> state = (s, o, d) => new KxCamDrStateException(s, o, d);
            Func<int, string, string, KxCamDrException> unsupported = (s, o, d) => new KxCamDrNotSupportedException(s, o, d);
            Func<int, string, string, KxCamDrException> timeout = (s, o, d) => new KxCamDrTimeoutException(s, o, d);
            Func<int, string, string, KxCamDrException> settings = (s, o, d) => new KxCamDrSettingsException(s, o, d);
            foreach (int s in new[] { C.STATUS_NO_DEVICE_FOUND, C.KXC_UNKNOWN_FEATURE, C.KXC_UNKNOWN_FORMAT })
                table[s] = notFound;
            foreach (int s in new[] { C.STATUS_HW_DEVICE_TYPE_ERROR, C.STATUS_HW_INIT_ERROR, C.STATUS_HW_RESET_ERROR,
                                      C.STATUS_NOT_ENOUGH_SYSTEM_MEMORY, C.STATUS_HW_IO_ERROR, C.STATUS_HW_IO_TIMEOUT,
                                      C.STATUS_HW_ACCESS_ERROR, C.STATUS_OPEN_DRIVER_FAILED, C.STATUS_FILE_CREATE_ERROR,
                                      C.STATUS_FILE_INVALID, C.STATUS_NOT_START_SNAP_INT, C.STATUS_INTERNAL_ERROR })
                table[s] = hardware;
            foreach (int s in new[] { C.STATUS_PARAMETER_INVALID, C.STATUS_PARAMETER_OUT_OF_BOUND, C.KXC_BAD_VALUE,
                                      C.KXC_READ_ONLY, C.KXC_BUFFER_TOO_SMALL, C.KXC_INVALID_ARGUMENT })
                table[s] = argument;
            foreach (int s in new[] { C.STATUS_DEVICE_HANDLE_INVALID, C.STATUS_IN_WORK, C.STATUS_NOT_OPEN_SNAP,
                                      C.STATUS_NOT_START_SNAP, C.KXC_STOPPED, C.KXC_BUSY })
                table[s] = state;
            table[C.STATUS_NOT_SUPPORT_INTERFACE] = unsupported;
            table[C.KXC_TIMEOUT] = timeout;
            foreach (int s in new[] { C.KXC_FILE_ERROR, C.KXC_BAD_FILE, C.KXC_PARTIAL })
                table[s] = settings;
            return table;
        }

        /// <summary>The exception of a status, of its family's class, with the layer's details of this thread.</summary>
        public static KxCamDrException From(int status, string operation)
        {
            return From(status, operation, KxCamDr.Status.LastError());
        }

        internal static KxCamDrException From(int status, string operation, string details)
        {
            Func<int, string, string, KxCamDrException> make;
            return Families.TryGetValue(status, out make) ? make(status, operation, details)
                                                          : new KxCamDrException(status, operation, details);
        }

        /// <summary>Throws the status's exception unless it is success (0), with the layer's details
        /// of this thread: for a status a function of the layer (<see cref="Native.Layer"/>) just answered.</summary>
        public static void Check(int status, string operation)
        {
            if (status != C.KXC_OK) throw From(status, operation);
        }

        /// <summary>Throws the status's exception unless it is success (0), without details: for a status
        /// of the driver's raw exports (<see cref="Native.Driver"/>), which the layer's details do not describe.</summary>
        public static void CheckDriver(int status, string operation)
        {
            if (status != C.KXC_OK) throw From(status, operation, "");
        }
    }

    /// <summary>No camera at that position or with that serial, no feature or pixel format of that name.</summary>
    public class KxCamDrNotFoundException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrNotFoundException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>The camera or its USB link failed: typically unplugged. Close the camera and open it again.</summary>
    public class KxCamDrHardwareException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrHardwareException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>A value the camera or the layer refused: off its range or step, read-only, undefined.</summary>
    public class KxCamDrArgumentException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrArgumentException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>Not now: the camera is open already, acquisition runs, the stream is stopped or busy.</summary>
    public class KxCamDrStateException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrStateException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>The camera does not implement the feature.</summary>
    public class KxCamDrNotSupportedException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrNotSupportedException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>A wait or grab ran out of time before its frames came.</summary>
    public class KxCamDrTimeoutException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrTimeoutException(int status, string operation, string details) : base(status, operation, details) { }
    }

    /// <summary>A settings file could not be read, written or understood.</summary>
    public class KxCamDrSettingsException : KxCamDrException
    {
        /// <summary>Makes the exception of a status.</summary>
        public KxCamDrSettingsException(int status, string operation, string details) : base(status, operation, details) { }
    }
}
