"""A throw-away certificate authority, and server certificates for 127.0.0.1 that it signs,
made with the openssl tool at test time.

The authority lives in a folder of its own: authority.pem (what the test and loopback
executables are built to trust) and authority-key.pem. It is made when missing or a week old;
a lock file lets parallel tests share one folder. Server certificates last two days.

Run as `python3 -m brevane_testing.certificates AUTHORITY_DIR [OUT_DIR]`: makes the authority
if needed and, with OUT_DIR, a server certificate there; prints the files made.
"""

import fcntl
import os
import pathlib
import subprocess
import sys
import tempfile
import time

AUTHORITY = "authority.pem"
AUTHORITY_KEY = "authority-key.pem"
RENEW_AFTER = 7 * 24 * 3600

# The address is named as a DNS name too: Wine's certificate checks, which the Windows tests go
# through, found no match for 127.0.0.1 in an IP entry alone.
_CONFIG = """
[req]
distinguished_name = dn
prompt = no
[dn]
CN = %(name)s
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def _openssl_req(folder, name, section, days, key, certificate, extra=()):
    config = pathlib.Path(folder) / ("openssl-%s.cnf" % section)
    config.write_text(_CONFIG % {"name": name})
    # Elliptic-curve keys: made in milliseconds, where RSA would take a noticeable share of a test.
    subprocess.run(["openssl", "req", "-x509", "-config", str(config), "-extensions", section,
                    "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", str(days), "-keyout", str(key), "-out", str(certificate), *extra],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    config.unlink()


def ensure_authority(folder):
    """The authority's (certificate, key) in folder, made first if missing or old."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    certificate, key = folder / AUTHORITY, folder / AUTHORITY_KEY
    with open(folder / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        fresh = (certificate.exists() and key.exists()
                 and time.time() - certificate.stat().st_mtime < RENEW_AFTER)
        if not fresh:
            with tempfile.TemporaryDirectory(dir=folder) as scratch:
                new_key, new_certificate = pathlib.Path(scratch) / "key", pathlib.Path(scratch) / "certificate"
                _openssl_req(scratch, "Brevane throw-away test authority", "authority", 30, new_key, new_certificate)
                os.replace(new_key, key)
                os.replace(new_certificate, certificate)
    return certificate, key


def make_server_certificate(authority_folder, folder):
    """A certificate for 127.0.0.1 signed by the authority, and its key: (certificate, key)."""
    authority, authority_key = ensure_authority(authority_folder)
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    certificate, key = folder / "server.pem", folder / "server-key.pem"
    _openssl_req(folder, "127.0.0.1", "server", 2, key, certificate,
                 ["-CA", str(authority), "-CAkey", str(authority_key)])
    return certificate, key


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: python3 -m brevane_testing.certificates AUTHORITY_DIR [OUT_DIR]")
    print(*ensure_authority(sys.argv[1]))
    if len(sys.argv) == 3:
        print(*make_server_certificate(sys.argv[1], sys.argv[2]))


if __name__ == "__main__":
    main()
