#pragma once
// A window test that starts QtWebEngine includes this header: the build puts it into the runner
// of web-engine tests (velora_ui_web_tests), whose sanitizer settings Chromium needs (see
// webengine_asan.cpp).
