// CameraInfo.cs - one attached camera as enumeration finds it.
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>One attached camera as <see cref="Camera.List"/> finds it.</summary>
    public sealed unsafe class CameraInfo
    {
        /// <summary>Enumeration position, from 1; positions change when cameras come and go.</summary>
        public int Position { get; }
        /// <summary>The camera's type code.</summary>
        public int Type { get; }
        /// <summary>True when the camera is open already (here or in another process), so it could not be read.</summary>
        public bool OpenElsewhere { get; }
        /// <summary>Serial number, as <see cref="Camera.Open(string)"/> takes it; "" when not found.</summary>
        public string Serial { get; }
        /// <summary>Vendor from the camera's identification; "" when absent.</summary>
        public string Vendor { get; }
        /// <summary>Model from the camera's identification; "" when absent.</summary>
        public string Model { get; }

        internal CameraInfo(kxc_camera_info* info)
        {
            Position = info->position;
            Type = info->type;
            OpenElsewhere = info->open_elsewhere != 0;
            Serial = Utf8.Decode(info->serial, 64);
            Vendor = Utf8.Decode(info->vendor, 64);
            Model = Utf8.Decode(info->model, 64);
        }

        /// <summary>Opens this camera: by its serial number when it has one, else by its position.</summary>
        public Camera Open() { return Serial.Length > 0 ? Camera.Open(Serial) : Camera.Open(Position); }

        /// <summary>"position: vendor model (serial)".</summary>
        public override string ToString() { return Position + ": " + Vendor + " " + Model + " (" + Serial + ")"; }
    }
}
