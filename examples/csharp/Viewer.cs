// Viewer.cs - a WinForms viewer sketch: frames as events on the library's thread, shown on the UI thread.
//
// Built by the tests so that it keeps compiling; it needs a desktop to run.
using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;
using System.Threading;
using System.Windows.Forms;
using KxCamDr;

namespace KxCamDrExamples
{
    public sealed class ViewerForm : Form
    {
        readonly PictureBox picture = new PictureBox { Dock = DockStyle.Fill, SizeMode = PictureBoxSizeMode.Zoom };
        readonly Label status = new Label { Dock = DockStyle.Bottom, Height = 20 };
        readonly Camera camera;
        readonly FrameStream stream;
        int showing;  // 1 while the UI thread has a frame to draw: later frames are not queued behind it

        public ViewerForm()
        {
            Text = "KXCAMDR viewer";
            ClientSize = new Size(800, 620);
            Controls.Add(picture);
            Controls.Add(status);
            camera = Camera.Open(1);
            stream = camera.OpenStream(new StreamOptions { Mode = StreamMode.Event });
            stream.FrameArrived += OnFrame;
            stream.Start();
        }

        // The library's delivery thread: convert and hand over, never wait for the UI.
        void OnFrame(object sender, FrameEventArgs e)
        {
            if (!e.Frame.IsGood || Interlocked.Exchange(ref showing, 1) == 1) return;
            byte[] grey = e.Frame.ToPixels8();
            int width = e.Frame.Width, height = e.Frame.Height;
            string facts = e.Frame.ToString();
            BeginInvoke((Action)(() => Show(grey, width, height, facts)));
        }

        void Show(byte[] grey, int width, int height, string facts)
        {
            var bitmap = new Bitmap(width, height, System.Drawing.Imaging.PixelFormat.Format24bppRgb);
            var lines = bitmap.LockBits(new Rectangle(0, 0, width, height), ImageLockMode.WriteOnly, bitmap.PixelFormat);
            var row = new byte[lines.Stride];
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[y * width + x];
                Marshal.Copy(row, 0, lines.Scan0 + y * lines.Stride, lines.Stride);
            }
            bitmap.UnlockBits(lines);
            var old = picture.Image;
            picture.Image = bitmap;
            if (old != null) old.Dispose();
            status.Text = facts + "   " + stream.Statistics.Delivered + " delivered, " + stream.Statistics.Dropped + " dropped";
            Volatile.Write(ref showing, 0);
        }

        protected override void OnFormClosed(FormClosedEventArgs e)
        {
            // No event runs after the stream is closed, so BeginInvoke cannot meet a closed form.
            stream.Dispose();
            camera.Dispose();
            base.OnFormClosed(e);
        }

        [STAThread]
        public static void Main()
        {
            Application.EnableVisualStyles();
            Application.Run(new ViewerForm());
        }
    }
}
