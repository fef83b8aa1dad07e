"""Chromium from Debian, headless, driven by Selenium: a fresh profile each
time, nothing fetched from outside."""

import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


class Browser:
    def __init__(self):
        self.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--no-first-run", "--disable-extensions",
                         "--user-data-dir=" + self.profile.name):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.viewport(1280, 800)

    def viewport(self, width, height, scale=1, mobile=False):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})

    def script(self, code, *arguments):
        return self.driver.execute_script(code, *arguments)

    def text(self, element_id):
        return self.script("const e = document.getElementById(arguments[0]);"
                           "return e ? e.textContent : null;", element_id)

    def shown(self, element_id):
        return self.script("const e = document.getElementById(arguments[0]);"
                           "return !!e && e.offsetParent !== null;", element_id)

    def painted(self):
        """Returns once the page has drawn two frames since the call: what it
        changed before is on the screen."""
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def errors(self):
        """What the page's console said at the level of errors."""
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE"]

    def quit(self):
        self.driver.quit()
        self.profile.cleanup()
