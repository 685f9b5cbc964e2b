"""Ctrl-C held back while the driver opens or closes something and Python records who owns it.

A KeyboardInterrupt is raised between any two bytecodes of the main thread,
so one landing right after BeginKXDevice returned, before a Camera holds the
handle, left the camera open in the driver with nothing to close it (and a
channel or acquisition the same way). Inside ``deferred()`` a SIGINT is only
noted; when the outermost window ends, the handler it would have run runs
then, so the interrupt is raised once the driver and the objects agree again.

Only the main thread of the main interpreter runs signal handlers, so
elsewhere the window is nothing. Nor is it anything when SIGINT has no Python
handler (SIG_IGN, or SIG_DFL, which ends the process with the driver in it).
"""

import signal
import threading

_MAIN = threading.main_thread().ident

_depth = 0
_previous = None  # the handler a window replaced, or None when it replaced none
_arrived = []     # the frame of a SIGINT that came during the window


def _note(signum, frame):
    _arrived.append(frame)


class deferred:
    """A window (a context manager; nests) in which Ctrl-C waits until it ends."""

    __slots__ = ()

    def __enter__(self):
        global _depth, _previous
        if threading.get_ident() != _MAIN:
            return self
        if _depth == 0:
            # Left over only when a second Ctrl-C was raised as the last
            # window closed: that one counted already.
            del _arrived[:]
            handler = signal.getsignal(signal.SIGINT)
            _previous = None
            # An interrupt before the swap is raised here, before the window
            # opened anything; after it, the interrupt is only noted.
            if callable(handler):
                try:
                    signal.signal(signal.SIGINT, _note)
                except ValueError:  # a subinterpreter: its handlers never run
                    handler = None
                _previous = handler
        _depth += 1
        return self

    def __exit__(self, exc_type, exc, tb):
        global _depth, _previous
        if threading.get_ident() != _MAIN:
            return False
        _depth -= 1
        if _depth == 0 and _previous is not None:
            handler, _previous = _previous, None
            signal.signal(signal.SIGINT, handler)
            # Looked at only now that no interrupt can be noted any more: one
            # noted after the look would be lost.
            if _arrived:
                handler(signal.SIGINT, _arrived.pop())
        return False
