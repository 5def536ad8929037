#!/usr/bin/env python3
"""Prints one table from the Google Benchmark JSON and the end-to-end script's JSON, with
the machine it ran on and each target beside its figure.

Usage: bench_table.py BENCHMARKS_JSON E2E_JSON
"""

import json
import os
import sys

MIB = 1024 * 1024


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores, {model}"


def medians(benchmarks):
    """run name -> (real ms, cpu ms, counters) of the median aggregate, or the single run."""
    found = {}
    for entry in benchmarks["benchmarks"]:
        if entry.get("error_occurred"):
            continue
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
        found[name] = (entry["real_time"] * scale, entry["cpu_time"] * scale, entry)
    return found


def main():
    benchmarks = json.load(open(sys.argv[1]))
    e2e = json.load(open(sys.argv[2]))
    b = medians(benchmarks)
    m = e2e["median"]

    rows = []

    def row(what, figure, target="", verdict=""):
        rows.append((what, figure, target, verdict))

    def find(name):
        # Options such as /real_time or /iterations:5 follow the name.
        for run_name, figures in b.items():
            if run_name == name or run_name.startswith(name + "/"):
                return figures
        return None

    def bench_row(label, name):
        figures = find(name)
        if figures is not None:
            real, cpu, _ = figures
            row(label, f"{real:8.2f} ms wall, {cpu:7.2f} ms CPU")

    for size in ("1280/h:720", "1920/h:1280"):
        for count in (0, 9, 50, 100):
            shown = size.replace("/h:", "x")
            bench_row(f"paint window {shown}, {count} plug-ins", f"PaintWindow/w:{size}/plugins:{count}")
    for size in ("1280/h:720", "1920/h:1280"):
        for count in (0, 9, 100):
            shown = size.replace("/h:", "x")
            bench_row(f"paint list alone {shown}, {count} plug-ins", f"PaintList/w:{size}/plugins:{count}")
    bench_row("paint window 1280x720 at scale 2, 50 plug-ins", "PaintWindowAtScale2/w:1280/h:720/plugins:50")
    scaled = find("PaintWindowAtScale2/w:1280/h:720/plugins:50")
    if scaled is not None:
        copies, strip = scaled[2]["copies_mib"], scaled[2]["strip_mib"]
        row("  picture copies at scale 2 (logo, banner, footer)", f"{copies:8.2f} MiB",
            f"<= 3 strips of device pixels = {3 * strip:.2f} MiB", "met" if copies <= 3 * strip else "MISSED")

    bench_row("read catalogue document, 1000 plug-ins", "ReadCatalogueDocument/plugins:1000")
    bench_row("decode 600x600 photo-like JPEG", "DecodeJPEG/w:600/h:600")
    bench_row("decode 1920x400 photo-like JPEG", "DecodeJPEG/w:1920/h:400")

    decode_s = None
    if find("DecodeFolder") is not None:
        real, cpu, entry = find("DecodeFolder")
        decode_s = real / 1000.0
        row(f"decode the end-to-end pictures ({entry.get('pictures', 0):.0f})", f"{real:8.2f} ms wall, {cpu:7.2f} ms CPU")
    bench_row("fetch one picture, fetchIntoMemory", "OnePicture/fetchIntoMemory")
    bench_row("fetch one picture, juce::WebInputStream", "OnePicture/WebInputStream")
    bench_row("fetch the sample catalogue, fetchIntoMemory", "SampleCatalogue/fetchIntoMemory")
    bench_row("fetch the sample catalogue, juce::WebInputStream", "SampleCatalogue/WebInputStream")
    bench_row("cancel a stalled fetch, fetchIntoMemory", "CancelStalledFetch/fetchIntoMemory")

    runs = len(e2e["runs"])
    poll_ms = e2e["poll_interval_s"] * 1000
    row(f"window mapped (median of {runs})", f"{m['mapped_s'] * 1000:8.0f} ms", "<= 100 ms",
        "met" if m["mapped_s"] <= 0.100 else "MISSED")
    row(f"curl, {e2e['curl_files']} files one after another", f"{m['curl_s'] * 1000:8.0f} ms")
    on_screen = f"{m['on_screen_s'] * 1000:8.0f} ms (polled every {poll_ms:.0f} ms)"
    if decode_s is not None:
        limit = m["curl_s"] + decode_s + 0.25
        row("catalogue on screen", on_screen, f"<= curl + decode + 250 = {limit * 1000:.0f} ms",
            "met" if m["on_screen_s"] <= limit else "MISSED")
    else:
        row("catalogue on screen", on_screen, "curl + decode + 250 ms (no decode figure)")
    for network in e2e.get("network", []):
        n = network["median"]
        on_screen = f"{n['on_screen_s'] * 1000:8.0f} ms"
        label = f"HTTPS, {network['round_trip_ms']:g} ms round trip: catalogue on screen"
        if decode_s is not None:
            limit = 1.1 * n["curl_s"] + decode_s
            row(label, on_screen, f"<= 1.1 x curl + decode = {limit * 1000:.0f} ms",
                "met" if n["on_screen_s"] <= limit else "MISSED")
        else:
            row(label, on_screen, "1.1 x curl + decode (no decode figure)")
        row(f"  curl, {e2e['curl_files']} files, one process, kept alive", f"{n['curl_s'] * 1000:8.0f} ms")
        hosts = network["hosts"]
        row("  connections opened, app / curl", f"{n['app_connections']:8g} / {n['curl_connections']:g}",
            f"app <= {hosts} per host x {hosts} host{'s' if hosts != 1 else ''}",
            "met" if n["app_connections"] <= hosts else "MISSED")
    decoded = e2e["decoded_picture_bytes"]
    limit = decoded + 30 * MIB
    row("peak RSS after loading (VmHWM)", f"{m['vm_hwm_kib'] / 1024:8.1f} MiB",
        f"<= {decoded / MIB:.1f} MiB of pictures + 30 = {limit / MIB:.1f} MiB",
        "met" if m["vm_hwm_kib"] * 1024 <= limit else "MISSED")
    row("RSS after loading (VmRSS)", f"{m['vm_rss_kib'] / 1024:8.1f} MiB")
    if "scale_2" in e2e:
        s = e2e["scale_2"]["median"]
        row(f"peak RSS after loading at scale 2 (VmHWM, median of {len(e2e['scale_2']['runs'])})",
            f"{s['vm_hwm_kib'] / 1024:8.1f} MiB")
        row("RSS after loading at scale 2 (VmRSS)", f"{s['vm_rss_kib'] / 1024:8.1f} MiB")
    floor = e2e.get("floor_idle_percent", {})
    idle = f"{m['idle_cpu_percent']:8.2f} % of a core"
    if "still" in floor:
        # The framework's own wake-ups set the floor: the app is held to the bare window's idle.
        limit = 1.15 * floor["still"]["median"]
        row("idle CPU, 1280x720, 50 plug-ins, 10 s", idle, f"<= 1.15 x bare window = {limit:.2f} %",
            "met" if m["idle_cpu_percent"] <= limit else "MISSED")
    else:
        row("idle CPU, 1280x720, 50 plug-ins, 10 s", idle, "1.15 x bare window (not measured)")
    row("  (Xvfb over the same seconds)", f"{m['xvfb_cpu_percent']:8.2f} % of a core")
    if "still" in floor:
        row("  bare JUCE window 1280x720, nothing repainted", f"{floor['still']['median']:8.2f} % of a core")
        row("  runs, app / bare window, alternating", " ".join(f"{a:.2f}/{b:.2f}" for a, b in
                                                             zip((r["idle_cpu_percent"] for r in e2e["runs"]), floor["still"]["runs"])))
    if "repaint" in floor:
        row("  bare JUCE window, white repainted every 200 ms", f"{floor['repaint']['median']:8.2f} % of a core")

    repetitions = max((e.get("repetitions", 1) for e in benchmarks["benchmarks"]), default=1)
    load_before = benchmarks["context"].get("load_avg", [])
    print(f"Machine: {machine()}")
    print(f"Load average: {' '.join(f'{v:.2f}' for v in load_before)} as the benchmarks started, "
          f"{' '.join(f'{v:.2f}' for v in e2e['loadavg'])} as the end-to-end runs ended")
    print(f"Benchmarks: medians of {repetitions} repetitions; end to end: medians of {runs} runs")
    for reason in e2e.get("discarded_runs", []):
        print(f"Discarded start: {reason}")
    header = ("measurement", "median", "target", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]

    def print_row(cells):
        print("| " + " | ".join(cell.ljust(widths[i]) for i, cell in enumerate(cells)) + " |")

    print_row(header)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for cells in rows:
        print_row(cells)


if __name__ == "__main__":
    main()
