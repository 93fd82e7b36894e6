#!/usr/bin/python3
"""The demo site in a real headless browser, served by jevhost on a loopback port.

    demo_browser_test.py JEVHOST MODULE SITE OUTPUT_FOLDER
"""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jevhost_server import start_jevhost  # noqa: E402

JEVHOST, MODULE, SITE, OUTPUT = sys.argv[1:5]
ADMIN_PASSWORD = "preferences-secret"


class DemoInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="jev-browser-")
        cls.site = os.path.join(cls.work, "site")
        shutil.copytree(SITE, cls.site)  # the guestbook writes into its site
        cls.downloads = os.path.join(cls.work, "downloads")
        os.mkdir(cls.downloads)
        environment = dict(os.environ, JEVHOST_ADMIN_PASSWORD=ADMIN_PASSWORD)
        cls.log = open(os.path.join(cls.work, "server.log"), "w+")
        cls.server, cls.port = start_jevhost(
            [JEVHOST, "serve", "--module", MODULE, "--site", cls.site, "--db", os.path.join(cls.work, "site.sqlite"),
             "--port", "0", "--dev", "--admin-user", "admin"], cls.log, environment)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1200,900"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads,
                                                  "download.prompt_for_download": False})
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.implicitly_wait(5)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.terminate()
        cls.server.wait(timeout=20)
        cls.log.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def url(self, path, credentials=""):
        return "http://%s127.0.0.1:%d/%s" % (credentials + "@" if credentials else "", self.port, path)

    def open(self, path, credentials=""):
        self.browser.get(self.url(path, credentials))

    def navigate_by(self, element):
        """Clicks something that loads a new page and waits until the new page is there."""
        old_page = self.browser.find_element(By.TAG_NAME, "html")
        element.click()

        def left(driver):
            try:
                old_page.is_enabled()
                return False
            except WebDriverException:  # stale, or its frame already gone
                return True

        WebDriverWait(self.browser, 20).until(left)
        WebDriverWait(self.browser, 20).until(
            lambda driver: driver.execute_script("return document.readyState") == "complete")

    def text(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector).text

    def test_counter_goes_up_and_its_digit_images_load(self):
        self.open("counter.html")
        first = int(self.text("#count"))
        self.browser.refresh()
        self.assertEqual(int(self.text("#count")), first + 1)
        images = self.browser.find_elements(By.CSS_SELECTOR, "#digits img")
        self.assertEqual(len(images), 5)
        for image in images:
            self.assertGreater(self.browser.execute_script("return arguments[0].naturalWidth", image), 0)

    def test_a_cookie_set_on_one_page_is_read_on_the_next(self):
        self.open("cookies.html")
        self.navigate_by(self.browser.find_element(By.ID, "next"))
        self.assertEqual(self.text("#plain"), "oatmeal")
        self.assertEqual(self.text("#secret"), "only the server can read this")

    def test_a_validation_failure_redirects(self):
        self.open("validation.html")
        self.navigate_by(self.browser.find_element(By.ID, "bad"))
        self.assertIn("not a whole number", self.text("#invalid"))
        self.assertTrue(self.browser.current_url.endswith("/invalid.html"), self.browser.current_url)

    def test_the_protected_page_needs_its_credentials(self):
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(self.url("private.html"))
        self.assertEqual(refused.exception.code, 401)
        self.assertNotIn(b"Welcome", refused.exception.read())
        self.open("private.html", "guest:demo")
        self.assertEqual(self.text("#welcome"), "Welcome, guest.")

    def test_a_download_link_saves_the_file_intact(self):
        self.open("download.html")
        self.browser.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})
        self.browser.find_element(By.ID, "download").click()
        with open(os.path.join(SITE, "files", "brochure.txt"), "rb") as original:
            expected = original.read()
        for _ in range(100):
            done = [name for name in os.listdir(self.downloads) if not name.endswith(".crdownload")]
            if done:
                break
            time.sleep(0.1)
        self.assertEqual(len(done), 1, os.listdir(self.downloads))
        with open(os.path.join(self.downloads, done[0]), "rb") as saved:
            self.assertEqual(saved.read(), expected)

    def test_a_guestbook_post_appears_on_the_guestbook(self):
        self.open("sign.html")
        self.browser.find_element(By.ID, "message").send_keys("Hello from the browser <b>")
        self.navigate_by(self.browser.find_element(By.ID, "sign"))
        self.navigate_by(self.browser.find_element(By.ID, "book"))
        self.assertIn("Hello from the browser <b>", self.text("#entries"))

    def counter_row(self, name):
        for row in self.browser.find_elements(By.CSS_SELECTOR, "tr"):
            hidden = row.find_elements(By.CSS_SELECTOR, "input[name=JEVCounter2_CounterName][type=hidden]")
            if hidden and hidden[0].get_attribute("value") == name:
                return row
        return None

    def press(self, row, label):
        self.navigate_by(row.find_element(By.CSS_SELECTOR, "input[type=submit][value=%s]" % label))

    def test_the_counter_admin_page_adds_sets_resets_and_deletes(self):
        self.open("counter-admin.html", "admin:demo")
        self.browser.find_element(By.CSS_SELECTOR, "input[type=text][name=JEVCounter2_CounterName]").send_keys("browser")
        self.browser.find_elements(By.CSS_SELECTOR, "input[name=JEVCounter2_CounterValue]")[0].send_keys("5")
        self.press(self.browser, "Add")
        row = self.counter_row("browser")
        self.assertIn("5", row.find_elements(By.TAG_NAME, "td")[1].text)
        row.find_element(By.CSS_SELECTOR, "input[name=JEVCounter2_CounterValue]").send_keys("9")
        self.press(row, "Set")
        self.assertIn("9", self.counter_row("browser").find_elements(By.TAG_NAME, "td")[1].text)
        self.press(self.counter_row("browser"), "Reset")
        self.assertIn("Are you sure you want to reset the browser counter?", self.browser.page_source)
        self.press(self.browser, "Yes")
        self.assertIn("0", self.counter_row("browser").find_elements(By.TAG_NAME, "td")[1].text)
        self.press(self.counter_row("browser"), "Delete")
        self.press(self.browser, "Yes")
        self.browser.implicitly_wait(0)
        self.assertIsNone(self.counter_row("browser"))
        self.browser.implicitly_wait(5)

    def test_roll_over_images_swap_on_hover(self):
        self.open("rollover.html")
        image = self.browser.find_element(By.NAME, "home")
        self.assertTrue(image.get_attribute("src").endswith("images/home.svg"))
        ActionChains(self.browser).move_to_element(image).perform()
        for _ in range(50):
            if image.get_attribute("src").endswith("home-over.svg"):
                break
            time.sleep(0.05)
        self.assertTrue(image.get_attribute("src").endswith("images/home-over.svg"), image.get_attribute("src"))

    def set_tag_enabled(self, tag, enabled):
        self.open(".jevhost/preferences", "admin:" + ADMIN_PASSWORD)
        box = self.browser.find_element(By.CSS_SELECTOR, "input[type=checkbox][name=%s]" % tag)
        if box.is_selected() != enabled:
            box.click()
        self.navigate_by(self.browser.find_element(By.CSS_SELECTOR, "input[type=submit][value=Save]"))
        self.assertIn("Saved.", self.browser.page_source)

    def test_the_preferences_page_disables_a_tag(self):
        self.open("small.html")
        self.assertIn("A placeholder: debug.", self.browser.page_source)
        self.set_tag_enabled("jevList", False)
        try:
            self.open("small.html")
            self.assertIn("A placeholder: .", self.browser.page_source)
        finally:
            self.set_tag_enabled("jevList", True)

    def test_the_index_screenshot_is_not_blank(self):
        self.open("index.html")
        path = os.path.join(OUTPUT, "demo-index.png")
        self.assertTrue(self.browser.save_screenshot(path))
        with open(path, "rb") as picture:
            png = picture.read()
        pixels = zlib.decompress(b"".join(
            png[at + 8:at + 8 + int.from_bytes(png[at:at + 4], "big")]
            for at in [m.start() - 4 for m in re.finditer(b"IDAT", png)]))
        self.assertGreater(len(set(pixels)), 16, "the screenshot is one flat colour")

    def test_every_linked_address_answers(self):
        seen, waiting = set(), ["index.html"]
        while waiting:
            page = waiting.pop()
            if page in seen:
                continue
            seen.add(page)
            try:
                with urllib.request.urlopen(self.url(page)) as answer:
                    body = answer.read().decode("utf-8", "replace")
            except urllib.error.HTTPError as refused:
                self.assertEqual(refused.code, 401, page)  # the protected pages ask for credentials
                continue
            for link in re.findall(r'(?:href|src)="(?![a-zA-Z]+:)([^"#]+)', body):
                if link.split("?")[0].endswith(".html"):
                    waiting.append(link.lstrip("/"))
                else:
                    try:
                        with urllib.request.urlopen(self.url(link.lstrip("/"))) as answer:
                            self.assertEqual(answer.status, 200, link)
                    except urllib.error.HTTPError as failed:
                        self.fail("%s linked from %s answered %d" % (link, page, failed.code))
        self.assertGreaterEqual(len(seen), 20)

    def test_no_page_reported_an_error(self):
        for page in sorted(name for name in os.listdir(self.site) if name.endswith(".html")):
            self.open(page)
            self.assertNotIn("jevhost-error", self.browser.page_source, page)
        self.log.seek(0)
        self.assertNotIn("[error]", self.log.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
