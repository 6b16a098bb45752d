#!/usr/bin/env python3
"""Puts the web edition's site together beside the module (veltra.js, veltra.wasm) and the
icons that the build has made:

    make_site.py WEB_SOURCES SITE SINGLE_FILE_MODULE

- the page's own files, copied;
- service-worker.js, whose cache is named after the hash of everything it caches, so that a
  new build replaces the old one as a whole;
- veltra-single.html: index.html with its style sheet, its script, the single-file module
  (which carries the WebAssembly inside) and the icon inlined, so that it opens from file://
  with nothing beside it (no manifest and no service worker there: a file is no web app)."""
import base64
import hashlib
import os
import shutil
import sys

sources, site, single_module = sys.argv[1:4]

def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read()

def replaced(text, old, new):
    assert old in text, old
    return text.replace(old, new)

def safe(js):
    # A script element ends at the first "</script"; the module never holds one, but say so.
    assert "</script" not in js.lower()
    return js

for name in ("index.html", "page.js", "page.css", "manifest.webmanifest"):
    shutil.copyfile(os.path.join(sources, name), os.path.join(site, name))

cached = ["index.html", "page.js", "page.css", "veltra.js", "veltra.wasm", "manifest.webmanifest",
          "icon-192.png", "icon-512.png"]
digest = hashlib.sha256()
for name in cached:
    with open(os.path.join(site, name), "rb") as f:
        digest.update(f.read())
worker = replaced(read(sources, "service-worker.js"), "@VERSION@", digest.hexdigest()[:16])
with open(os.path.join(site, "service-worker.js"), "w", encoding="utf-8") as f:
    f.write(worker)

with open(os.path.join(site, "icon-192.png"), "rb") as f:
    icon = "data:image/png;base64," + base64.b64encode(f.read()).decode("ascii")
html = read(sources, "index.html")
html = replaced(html, '<link rel="manifest" href="manifest.webmanifest">\n', "")
html = replaced(html, 'href="icon-192.png"', 'href="' + icon + '"')
html = replaced(html, '<link rel="stylesheet" href="page.css">',
                "<style>\n" + read(sources, "page.css") + "</style>")
html = replaced(html, '<script src="page.js"></script>',
                "<script>\n" + safe(read(sources, "page.js")) + "</script>")
with open(single_module, encoding="utf-8") as f:
    module = f.read()
html = replaced(html, '<script>veltraStart("veltra.js");</script>',
                "<script>\n" + safe(module) + "</script>\n<script>veltraStart(null);</script>")
with open(os.path.join(site, "veltra-single.html"), "w", encoding="utf-8") as f:
    f.write(html)
