"""Catalogue documents, and folders the catalogue server serves them from.

Picture addresses start with {{BASE}}, which the server replaces with its own address.
"""
import json
import pathlib

from .pictures import write_solid_png


def banner(image, link=None):
    """A main banner or footer; without `link` the entry has no link at all."""
    entry = {"Image URL": image}
    if link is not None:
        entry["Link URL"] = link
    return entry


def plugin(name, image, product="", win="", description="", mac=""):
    return {"Name": name, "Description": description, "Image URL": image,
            "Product Page URL": product, "WIN URL": win, "MAC URL": mac}


def document(banners=(), footers=(), plugins=()):
    return {"Main Banners": list(banners), "Footers": list(footers), "Plugins": list(plugins)}


def document_text(banners=(), footers=(), plugins=()):
    return json.dumps(document(banners, footers, plugins), indent=2)


class CatalogueDir:
    """A root for the catalogue server: catalogue.json and the pictures it names."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        (self.root / "images").mkdir(parents=True, exist_ok=True)

    def picture(self, name, colour, size=(60, 60), route=""):
        """Writes a solid picture and returns its address; `route` puts a fault route before it."""
        write_solid_png(self.root / "images" / f"{name}.png", colour, size)
        return "{{BASE}}" + route + f"/images/{name}.png"

    def png(self, name, data):
        """Writes PNG bytes as a picture and returns its address."""
        (self.root / "images" / f"{name}.png").write_bytes(data)
        return "{{BASE}}" + f"/images/{name}.png"

    def write(self, banners=(), footers=(), plugins=()):
        (self.root / "catalogue.json").write_text(document_text(banners, footers, plugins))
