"""Waiting for things, and stopping child processes."""
import subprocess
import time


def wait_for(predicate, timeout, interval=0.02):
    """The first true value of predicate(), or its last value once `timeout` has passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def stop_process(process, timeout=5):
    """Asks the process to end, and kills it if it has not within `timeout` seconds."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
