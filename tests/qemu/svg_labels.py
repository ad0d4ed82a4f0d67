#!/usr/bin/env python3
"""svg_labels.py SVG...: every label of each picture lies inside its canvas and no two overlap,
as a real browser lays them out.

Each picture is inlined into an HTML page whose script measures every text element's box
(getBoundingClientRect, so transforms count) against the picture's own box and against the
other labels, and writes what it finds into the page. Headless Chromium loads the page and
dumps the DOM after the script ran. Exit 0 when all pictures pass, 1 with one line per fault.
Chromium runs without its sandbox (which cannot start as root), in a session of its own that
is ended whatever happens, and within a time bound.
"""
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

MEASURE = r"""
<script>
(function () {
  const svg = document.querySelector('svg');
  const canvas = svg.getBoundingClientRect();
  const labels = [];
  for (const t of svg.querySelectorAll('text')) {
    const text = t.textContent.trim();
    if (!text) continue;
    const r = t.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    labels.push({text: text, x0: r.left - canvas.left, y0: r.top - canvas.top,
                 x1: r.right - canvas.left, y1: r.bottom - canvas.top});
  }
  const faults = [];
  const slack = 0.5;
  for (const l of labels) {
    if (l.x0 < -slack || l.y0 < -slack || l.x1 > canvas.width + slack || l.y1 > canvas.height + slack)
      faults.push('outside the canvas (' + canvas.width.toFixed(0) + 'x' + canvas.height.toFixed(0) + '): "' +
                  l.text + '" at ' + [l.x0, l.y0, l.x1, l.y1].map(v => v.toFixed(1)).join(','));
  }
  for (let i = 0; i < labels.length; i++)
    for (let j = i + 1; j < labels.length; j++) {
      const a = labels[i], b = labels[j];
      const w = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0), h = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
      if (w > slack && h > slack) faults.push('overlap: "' + a.text + '" and "' + b.text + '"');
    }
  const out = document.createElement('pre');
  out.id = 'result';
  out.textContent = JSON.stringify({labels: labels.length, faults: faults});
  document.body.appendChild(out);
})();
</script>
"""


def browser():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def measure(chromium, svg_path, work):
    svg = open(svg_path, encoding="utf-8", errors="replace").read()
    svg = re.sub(r"^<\?xml[^>]*\?>", "", svg.lstrip())
    page = os.path.join(work, "page.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0}</style></head><body>")
        f.write(svg)
        f.write(MEASURE + "</body></html>")
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
               "--no-first-run", "--disable-extensions", "--user-data-dir=" + os.path.join(work, "profile"),
               "--virtual-time-budget=5000", "--dump-dom", "file://" + page]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        dom, _ = process.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        dom = b""
    finally:
        # Chromium's helpers share its session: end them all, whatever happened.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
    m = re.search(r'<pre id="result">(.*?)</pre>', dom.decode("utf-8", "replace"), re.S)
    if not m:
        return None
    return json.loads(html.unescape(m.group(1)))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: svg_labels.py SVG...")
    chromium = browser()
    if chromium is None:
        sys.exit("svg_labels: no chromium (scripts/setup installs it)")
    failed = False
    for path in sys.argv[1:]:
        with tempfile.TemporaryDirectory(prefix="svg-labels-") as work:
            result = measure(chromium, path, work)
        if result is None:
            print("%s: FAILED: the browser gave no measurement (did chromium start?)" % path)
            failed = True
            continue
        for fault in result["faults"]:
            print("%s: %s" % (path, fault))
        failed |= bool(result["faults"])
        print("%s: %d labels, %d faults" % (path, result["labels"], len(result["faults"])))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
