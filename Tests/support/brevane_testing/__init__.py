"""Test support shared by the end-to-end tests, the quit cycles, the benchmarks, the Wine smoke
test, scripts/run and the C++ unit tests' server.

Importable with Tests/support on PYTHONPATH (ctest and the scripts set it):

  processes  waiting for a condition, stopping a child process
  display    a private Xvfb with openbox
  app        the app started on a display: its window, input, screenshots
  browser    an `xdg-open` stub that records the addresses handed to it
  serve      the loopback catalogue server itself (`python3 -m brevane_testing.serve`)
  servers    starting that server and the latency proxy from Python, and a server that never answers
  launcher   starts those servers for the unit tests built for Windows, run under Wine
  proxy      a TCP proxy on loopback that adds a round trip (`python3 -m brevane_testing.proxy`)
  certificates  a throw-away certificate authority and server certificates for 127.0.0.1
  geometry   where the main screen's strips and the list's tiles lie
  colours    the colours the app draws, and tests of pixels
  catalogues catalogue documents and folders to serve them from
  pictures   PNG and JPEG writers, and pictures scaled as the app draws them
"""
