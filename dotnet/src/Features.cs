// Features.cs - every parameter of a camera by name, with its type, unit, range and choices.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>The kind of value a feature takes.</summary>
    public enum FeatureType
    {
        /// <summary>Whole numbers.</summary>
        Integer = Constants.KXC_FEATURE_INTEGER,
        /// <summary>Numbers with fractions (exposure).</summary>
        Float = Constants.KXC_FEATURE_FLOAT,
        /// <summary>One of named choices.</summary>
        Enumeration = Constants.KXC_FEATURE_ENUM,
        /// <summary>0 or 1.</summary>
        Boolean = Constants.KXC_FEATURE_BOOLEAN,
        /// <summary>Executed, not read (TriggerSoftware).</summary>
        Command = Constants.KXC_FEATURE_COMMAND,
        /// <summary>Text or a group of fields, as text.</summary>
        Text = Constants.KXC_FEATURE_TEXT,
    }

    /// <summary>What can be done with a feature.</summary>
    [Flags]
    public enum FeatureAccess
    {
        /// <summary>Nothing.</summary>
        None = 0,
        /// <summary>Can be read.</summary>
        Read = Constants.KXC_ACCESS_READ,
        /// <summary>Can be set (or executed).</summary>
        Write = Constants.KXC_ACCESS_WRITE,
        /// <summary>Refused while acquisition runs.</summary>
        LockedWhileStreaming = Constants.KXC_ACCESS_LOCKED_STREAMING,
        /// <summary>Saved in settings files.</summary>
        Saved = Constants.KXC_ACCESS_SAVED,
    }

    /// <summary>The range a camera reports for one field of a feature, in the feature's unit.</summary>
    public struct FeatureRange
    {
        /// <summary>The smallest value.</summary>
        public double Minimum;
        /// <summary>The largest value.</summary>
        public double Maximum;
        /// <summary>Values are Minimum plus a multiple of Step.</summary>
        public double Step;

        /// <summary>"min..max step s".</summary>
        public override string ToString()
        {
            return Minimum.ToString(CultureInfo.InvariantCulture) + ".." + Maximum.ToString(CultureInfo.InvariantCulture) +
                   " step " + Step.ToString(CultureInfo.InvariantCulture);
        }
    }

    /// <summary>One feature of one camera.</summary>
    public sealed unsafe class Feature
    {
        readonly Camera camera;
        readonly byte[] name8;

        /// <summary>The library's name, e.g. "exposure".</summary>
        public string Name { get; }
        /// <summary>The standard machine-vision name meaning the same, e.g. "ExposureTime"; "" when none.</summary>
        public string StandardName { get; }
        /// <summary>The unit, e.g. "ms", "us", "px"; "" for counts, codes and names.</summary>
        public string Unit { get; }
        /// <summary>The form the value takes, e.g. "x,y,width,height" or "Mono8|Mono12".</summary>
        public string Fields { get; }
        /// <summary>One line saying what it is.</summary>
        public string Description { get; }
        /// <summary>The kind of value.</summary>
        public FeatureType Type { get; }
        /// <summary>What can be done with it.</summary>
        public FeatureAccess Access { get; }
        /// <summary>Values it takes: 1, or the fields of a group.</summary>
        public int FieldCount { get; }

        internal Feature(Camera camera, kxc_feature_info* info, string asked)
        {
            this.camera = camera;
            Name = Utf8.Decode(info->name);
            StandardName = Utf8.Decode(info->standard_name);
            Unit = Utf8.Decode(info->unit);
            Fields = Utf8.Decode(info->fields);
            Description = Utf8.Decode(info->description);
            Type = (FeatureType)info->type;
            Access = (FeatureAccess)info->access;
            FieldCount = (int)info->field_count;
            // The name it was asked by, so that ExposureTime keeps its own unit.
            name8 = Utf8.Encode(asked);
        }

        /// <summary>True when it can be read.</summary>
        public bool IsReadable { get { return (Access & FeatureAccess.Read) != 0; } }
        /// <summary>True when it can be set or executed.</summary>
        public bool IsWritable { get { return (Access & FeatureAccess.Write) != 0; } }

        /// <summary>The camera's range of the first field.</summary>
        public FeatureRange Range { get { return GetRange(0); } }

        /// <summary>The camera's range of a field (from 0).</summary>
        public FeatureRange GetRange(int field)
        {
            if (field < 0) throw new ArgumentOutOfRangeException("field");
            kxc_range range = default(kxc_range);
            using (var use = camera.Enter())
            fixed (byte* n = name8)
                KxCamDrException.Check(Layer.kxc_feature_range(use.Pointer, n, (uint)field, &range), "kxc_feature_range(" + Name + ")");
            return new FeatureRange { Minimum = range.minimum, Maximum = range.maximum, Step = range.step };
        }

        /// <summary>The value as text ("20", "0.5", "Mono12Packed", "0,0,640,480"); set checks it against the range first.</summary>
        public string Value
        {
            get
            {
                return camera.Call(c => Utf8.Read((buffer, capacity, needed) =>
                {
                    fixed (byte* n = name8) return Layer.kxc_feature_get_text(c, n, buffer, capacity, needed);
                }, "kxc_feature_get_text(" + Name + ")"));
            }
            set
            {
                byte[] v8 = Utf8.Encode(value ?? throw new ArgumentNullException("value"));
                camera.Check(c =>
                {
                    fixed (byte* n = name8)
                    fixed (byte* v = v8)
                        return Layer.kxc_feature_set_text(c, n, v);
                }, "kxc_feature_set_text(" + Name + ", \"" + value + "\")");
            }
        }

        /// <summary>The value of a one-value feature as a number (an enumeration as its index or code).</summary>
        public double Number
        {
            get
            {
                double value = 0;
                using (var use = camera.Enter())
                fixed (byte* n = name8)
                    KxCamDrException.Check(Layer.kxc_feature_get_number(use.Pointer, n, &value), "kxc_feature_get_number(" + Name + ")");
                return value;
            }
            set
            {
                camera.Check(c => { fixed (byte* n = name8) return Layer.kxc_feature_set_number(c, n, value); },
                             "kxc_feature_set_number(" + Name + ", " + value.ToString(CultureInfo.InvariantCulture) + ")");
            }
        }

        /// <summary>The choices this camera offers for an enumeration feature.</summary>
        public IReadOnlyList<string> Choices
        {
            get
            {
                string text = camera.Call(c => Utf8.Read((buffer, capacity, needed) =>
                {
                    fixed (byte* n = name8) return Layer.kxc_feature_choices(c, n, buffer, capacity, needed);
                }, "kxc_feature_choices(" + Name + ")"));
                return text.Split(new[] { '|' }, StringSplitOptions.RemoveEmptyEntries);
            }
        }

        /// <summary>Executes a command feature (TriggerSoftware).</summary>
        public void Execute()
        {
            camera.Check(c => { fixed (byte* n = name8) return Layer.kxc_feature_execute(c, n); },
                         "kxc_feature_execute(" + Name + ")");
        }

        /// <summary>"name (unit)".</summary>
        public override string ToString() { return Unit.Length > 0 ? Name + " (" + Unit + ")" : Name; }
    }

    /// <summary>The features of a camera: by name (<c>camera.Features["ExposureTime"]</c>), or all of them.</summary>
    public sealed unsafe class FeatureCollection : IEnumerable<Feature>
    {
        readonly Camera camera;

        internal FeatureCollection(Camera camera) { this.camera = camera; }

        /// <summary>True when the library has a feature of that name or standard name.</summary>
        public bool Contains(string name)
        {
            if (name == null) return false;
            byte[] n8 = Utf8.Encode(name);
            fixed (byte* n = n8) return Layer.kxc_feature_find(n) != null;
        }

        /// <summary>The feature of a name or standard name, without regard to case;
        /// <see cref="KxCamDrNotFoundException"/> when there is none.</summary>
        public Feature this[string name]
        {
            get
            {
                if (name == null) throw new ArgumentNullException("name");
                byte[] n8 = Utf8.Encode(name);
                kxc_feature_info* info;
                fixed (byte* n = n8) info = Layer.kxc_feature_find(n);
                if (info == null)
                    throw KxCamDrException.From(Constants.KXC_UNKNOWN_FEATURE, "Features[\"" + name + "\"]", "no feature \"" + name + "\"");
                return new Feature(camera, info, name);
            }
        }

        /// <summary>Every feature of the library's table, standard-name rows included.</summary>
        public IEnumerator<Feature> GetEnumerator()
        {
            int count = Layer.kxc_feature_count();
            for (int i = 0; i < count; ++i)
            {
                var feature = At(i);
                if (feature != null) yield return feature;
            }
        }

        Feature At(int index)
        {
            kxc_feature_info* info = Layer.kxc_feature_at(index);
            return info == null ? null : new Feature(camera, info, Utf8.Decode(info->name));
        }

        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }
    }
}
