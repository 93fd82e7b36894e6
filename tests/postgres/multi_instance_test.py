#!/usr/bin/env python3
"""Several `jevhost serve` instances on one PostgreSQL database, as a site behind a load balancer
runs: counted visits from every instance add up exactly, site variables and region preferences
set through one apply on the others, a restarted database server costs at most one request, and
an instance killed mid-load loses no counted visit of the others and leaves no lock behind.
The test starts a PostgreSQL cluster of its own, since it restarts it.

usage: multi_instance_test.py JEVHOST MODULE
"""
import base64
import http.client
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jevhost_server import start_jevhost  # noqa: E402

JEVHOST, MODULE = (os.path.abspath(path) for path in sys.argv[1:3])
CLUSTER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cluster.sh")
ADMIN_PASSWORD = "test-" + uuid.uuid4().hex
# Longer than any bounded wait of the store (locks give up after 30 s): a request that takes
# longer than this has hung.
REQUEST_BOUND_SECONDS = 45

PAGES = {
    "visit.html": "<jevCounter name=shared ignoreClientIPAddress=true>",
    "load.html": "<jevCounter name=load ignoreClientIPAddress=true>",
    "count.html": "<jevCounter name=shared increment=false>",
    "load_count.html": "<jevCounter name=load increment=false>",
    "set_first.html": "<jevSet name=greeting scope=site>from the first</jevSet>",
    "set_second.html": "<jevSet name=greeting scope=site>then the second</jevSet>",
    "get.html": "[<jevGet name=greeting scope=site defaultValue=none>]",
    "date.html": "[<jevDate value=20021225134501>]",
}


def cluster(action, state):
    subprocess.run(["bash", CLUSTER_SCRIPT, action, state], check=True)


def database_uri(name, state):
    with open(os.path.join(state, "socket")) as socket:
        return "postgresql://jev@/%s?host=%s" % (name, socket.read().strip())


class Instance:
    """One jevhost server on the shared database."""

    def __init__(self, work, site, uri, name):
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "w+")
        environment = dict(os.environ, JEVHOST_ADMIN_PASSWORD=ADMIN_PASSWORD)
        self.process, self.port = start_jevhost(
            [JEVHOST, "serve", "--module", MODULE, "--site", site, "--db", uri, "--port", "0",
             "--admin-user", "admin", "--log-level", "error"], self.log, environment)

    def get(self, path, method="GET", body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_BOUND_SECONDS)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read().decode("utf-8", "replace")
        finally:
            connection.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log.close()


class Visitors:
    """Threads that each visit one page `visits` times on one instance, keeping the answers."""

    def __init__(self, instance, threads, visits, path):
        self.answers = []
        self.failures = []
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.visit, args=(instance, visits, path)) for _ in range(threads)]
        for thread in self.threads:
            thread.start()

    def visit(self, instance, visits, path):
        connection = http.client.HTTPConnection("127.0.0.1", instance.port, timeout=REQUEST_BOUND_SECONDS)
        for _ in range(visits):
            try:
                connection.request("GET", path)
                response = connection.getresponse()
                body = response.read().decode()
                with self.lock:
                    (self.answers if response.status == 200 and body.isdigit() else self.failures).append(body)
            except (OSError, http.client.HTTPException) as error:
                with self.lock:
                    self.failures.append(repr(error))
                connection.close()
                connection = http.client.HTTPConnection("127.0.0.1", instance.port, timeout=REQUEST_BOUND_SECONDS)
        connection.close()

    def join(self):
        for thread in self.threads:
            thread.join()


class SharedDatabase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="jev-multi-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.site = os.path.join(cls.work, "site")
        os.mkdir(cls.site)
        for name, text in PAGES.items():
            with open(os.path.join(cls.site, name), "w") as page:
                page.write(text)
        cls.cluster = os.path.join(cls.work, "cluster")
        cluster("start", cls.cluster)
        cls.addClassCleanup(cluster, "stop", cls.cluster)
        subprocess.run(["psql", "-q", database_uri("postgres", cls.cluster), "-c", "CREATE DATABASE site"], check=True)
        cls.uri = database_uri("site", cls.cluster)
        cls.first = Instance(cls.work, cls.site, cls.uri, "first")
        cls.addClassCleanup(cls.first.stop)
        cls.second = Instance(cls.work, cls.site, cls.uri, "second")
        cls.addClassCleanup(cls.second.stop)

    def test_visits_through_both_instances_all_count(self):
        visitors = [Visitors(instance, 4, 500, "/visit.html") for instance in (self.first, self.second)]
        for group in visitors:
            group.join()
        for group in visitors:
            self.assertEqual(group.failures, [])
        shown = sorted(int(answer) for group in visitors for answer in group.answers)
        self.assertEqual(shown, list(range(1, 4001)), "every visit got a number of its own")
        self.assertEqual(self.second.get("/count.html"), (200, "4000"))
        self.assertEqual(self.first.get("/count.html"), (200, "4000"))

    def test_a_site_variable_set_on_one_is_read_on_the_other(self):
        self.assertEqual(self.first.get("/set_first.html")[0], 200)
        self.assertEqual(self.second.get("/get.html"), (200, "[from the first]"))
        self.second.get("/set_second.html")
        self.assertEqual(self.first.get("/get.html"), (200, "[then the second]"))

    def test_a_region_preference_stored_through_one_applies_on_the_other(self):
        self.assertEqual(self.second.get("/date.html"), (200, "[Wednesday, December 25, 2002]"))
        credentials = "Basic " + base64.b64encode(("admin:" + ADMIN_PASSWORD).encode()).decode()
        form = {"Authorization": credentials, "Content-Type": "application/x-www-form-urlencoded"}
        # Every tag box checked but jevDate's.
        status, _ = self.first.get("/.jevhost/preferences", "POST", "jevCounter=yes&jevGet=yes&jevSet=yes", form)
        self.assertEqual(status, 200)
        try:
            self.assertEqual(self.second.get("/date.html"), (200, "[]"))
        finally:
            self.first.get("/.jevhost/preferences", "POST", "jevCounter=yes&jevGet=yes&jevSet=yes&jevDate=yes", form)
        self.assertEqual(self.second.get("/date.html"), (200, "[Wednesday, December 25, 2002]"))

    def test_a_restarted_database_server_costs_at_most_one_request(self):
        self.first.get("/count.html")
        self.second.get("/count.html")
        cluster("restart", self.cluster)
        for instance in (self.first, self.second):
            status, _ = instance.get("/count.html")  # may report the lost connection
            self.assertEqual(status, 200, "the page renders either way")
            status, shown = instance.get("/count.html")
            self.assertEqual(status, 200)
            self.assertRegex(shown, r"^\d+$", "the next request reaches the restarted server")

    def test_an_instance_killed_mid_load_loses_nothing_of_the_others(self):
        doomed = Instance(self.work, self.site, self.uri, "doomed")
        survivors = Visitors(self.first, 4, 300, "/load.html")
        victims = Visitors(doomed, 4, 300, "/load.html")
        while len(victims.answers) < 100:
            time.sleep(0.01)
        doomed.process.send_signal(signal.SIGKILL)
        doomed.process.wait()
        survivors.join()
        victims.join()
        doomed.stop()
        self.assertEqual(survivors.failures, [], "the survivor answered every visit in its bound")
        self.assertEqual(len(survivors.answers), 1200)
        status, shown = self.first.get("/load_count.html")
        self.assertEqual(status, 200)
        answered = len(survivors.answers) + len(victims.answers)
        # Visits in flight when the instance died (one per visiting thread) may or may not count.
        self.assertGreaterEqual(int(shown), answered)
        self.assertLessEqual(int(shown), answered + 4)
        numbers = [int(answer) for group in (survivors, victims) for answer in group.answers]
        self.assertEqual(len(set(numbers)), len(numbers), "no number was given twice")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
