// A stand-in for WebView2Loader.dll that the Windows tests put beside the program: it makes an
// environment, a controller and a web view of its own (the interfaces of the SDK's header,
// through their C layout, so that only what the host calls needs a body) and plays the page.
//
// It writes what the host does to the file named by ORVELLA_DOUBLE_LOG, one line each:
//   environment folder=<user data folder>
//   environment arguments=<WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS as the loader would read it, or ->
//   scheme <name> secure=<0|1> authority=<0|1> origins=<count>
//   controller window=<title of the parent window>
//   setting <name> <0|1>
//   filter <uri>
//   script <the script, on one line>
//   navigate <uri>
//   navigation <uri> cancelled=<0|1>
//   frame-navigation <uri> cancelled=<0|1>
//   new-window <uri> handled=<0|1>
//   permission <kind> <uri> state=<the state the host set>
//   response <method> <uri> status=<n> type=<content type> policy=<policy header> body=<body>
//   execute <script>
//   message <json>
//   played
//   close
// Once the first document has loaded, it plays the lines of the file named by
// ORVELLA_DOUBLE_PLAY, one at a time on the host's message loop:
//   get <uri>                        a request of the page
//   post <origin|-> <0|1> <uri>      a command request with that Origin header (none: "-"),
//                                    with the command header or without it; "%24LAST" ("$LAST"
//                                    percent-encoded) in the uri stands for the body of the
//                                    answer before
//   frame-navigate <uri>             a navigation of a frame of the page
//   navigate <uri>                   a navigation of the page
//   new-window <uri>                 a request for a new window
//   permission <kind> <uri>          a permission asked for by a document of that address
//                                    (kind: COREWEBVIEW2_PERMISSION_KIND's value)
// What it does not do: run scripts, draw a page, keep a browser's security rules (it sends
// whatever Origin the play names, where the engine would write the sender's).
#define CINTERFACE
#define COBJMACROS
// clang-format off: the system's headers ask for windows.h first.
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <webview2_sdk.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Text.

std::string narrow(const wchar_t* text) {
  // A null pointer gives an empty string. The measured size includes the terminator, hence size -
  // 1; a failed measure returns 0 and also gives an empty string.
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The same measuring scheme as narrow, in the other direction.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

// The string is allocated with CoTaskMemAlloc because COM callers free returned strings with
// CoTaskMemFree. If allocation fails, nullptr is returned and nothing is copied.
LPWSTR taskString(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) wcscpy(out, text.c_str());
  return out;
}

// Carriage returns and line feeds become spaces, so each log entry stays on one line of the log.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// With no ORVELLA_DOUBLE_LOG set, nothing is written. The file is opened for appending and closed
// for each line, so a line is on disk even if the process then ends abruptly.
void log(const std::string& line) {
  const char* path = std::getenv("ORVELLA_DOUBLE_LOG");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s\n", oneLine(line).c_str());
    std::fclose(file);
  }
}

// Objects: the C layout of an interface is a pointer to its table of functions, which every
// object here has first. Functions the host never calls answer E_NOTIMPL.

struct Object {
  // This must come first, because a COM caller reads the function table from the object's first
  // word; the as and self casts rely on Object lying at the start of every derived type.
  const void* table = nullptr;
  // The count starts at 1 for the creator's reference.
  std::atomic<ULONG> references{1};
  // This is the one interface besides IUnknown that queryInterface hands out.
  IID iid{};
  // make sets this so that the last release deletes the object through its real derived type.
  void (*destroy)(Object*) = nullptr;
};

HRESULT STDMETHODCALLTYPE notImplemented() { return E_NOTIMPL; }

ULONG STDMETHODCALLTYPE addRef(Object* self) { return ++self->references; }

// The object is destroyed when the count reaches 0, and the remaining count is returned.
ULONG STDMETHODCALLTYPE release(Object* self) {
  const ULONG left = --self->references;
  if (left == 0) self->destroy(self);
  return left;
}

// The object itself is returned, with a new reference, for IUnknown or its own iid; any other
// request yields nullptr and E_NOINTERFACE.
HRESULT STDMETHODCALLTYPE queryInterface(Object* self, REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, self->iid)) {
    *out = self;
    addRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The table struct is treated as an array of function pointers. Every slot is filled with
// notImplemented, then the first three are overwritten, since every COM table begins with
// QueryInterface, AddRef and Release.
template <class Table>
Table stubs() {
  Table table;
  auto** slots = reinterpret_cast<void**>(&table);
  for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) {
    slots[i] = reinterpret_cast<void*>(&notImplemented);
  }
  slots[0] = reinterpret_cast<void*>(&queryInterface);
  slots[1] = reinterpret_cast<void*>(&addRef);
  slots[2] = reinterpret_cast<void*>(&release);
  return table;
}

// The new object carries one reference, which belongs to the caller.
template <class T, class Table>
T* make(const Table& table, const IID& iid) {
  T* made = new T();
  made->table = &table;
  made->iid = iid;
  made->destroy = [](Object* self) { delete static_cast<T*>(self); };
  return made;
}

// as converts a derived object to an interface pointer through its Object base, and self converts
// back; both depend on table being the first word.
template <class I, class T>
I* as(T* object) {
  return reinterpret_cast<I*>(static_cast<Object*>(object));
}
template <class T, class I>
T* self(I* iface) {
  return static_cast<T*>(reinterpret_cast<Object*>(iface));
}

// A handler the host handed over, held with a reference.
template <class I>
struct Held {
  // hold takes a reference on a non-null handler, so the handler outlives the host's own release
  // of it.
  I* handler = nullptr;
  void hold(I* h) {
    if (h != nullptr) h->lpVtbl->AddRef(h);
    handler = h;
  }
};

// The host's message loop runs the double's steps, one posted message each.

HWND tasksWindow = nullptr;
// Tasks run first in, first out, one per posted message.
std::deque<std::function<void()>> tasks;
// A message number from the WM_APP range, so it stays private to this window.
constexpr UINT kRunTask = WM_APP + 7;

// Each posted message runs the front task only. A message that finds the queue empty goes to the
// default procedure.
LRESULT CALLBACK runTasks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask && !tasks.empty()) {
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window is created on first use as a message-only window (HWND_MESSAGE), so it never appears,
// and its tasks run on the thread that first called later, when that thread's loop dispatches.
// Completion handlers therefore run after the call that asked for them has returned, never inside
// it.
void later(std::function<void()> task) {
  if (tasksWindow == nullptr) {
    WNDCLASSW type{};
    type.lpfnWndProc = &runTasks;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"OrvellaLoaderDouble";
    RegisterClassW(&type);
    tasksWindow = CreateWindowW(type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                type.hInstance, nullptr);
  }
  tasks.push_back(std::move(task));
  PostMessageW(tasksWindow, kRunTask, 0, 0);
}

// The web view's state.

struct View {
  // The last top-level URI the host let go ahead; get_Source returns it.
  std::wstring source;
  std::vector<std::wstring> scripts;
  Held<ICoreWebView2WebResourceRequestedEventHandler> requested;
  Held<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  Held<ICoreWebView2NavigationStartingEventHandler> frameNavigationStarting;
  Held<ICoreWebView2NewWindowRequestedEventHandler> newWindow;
  Held<ICoreWebView2PermissionRequestedEventHandler> permission;
  Held<ICoreWebView2ContentLoadingEventHandler> contentLoading;
  Held<ICoreWebView2NavigationCompletedEventHandler> completed;
  // Makes sure the play file is queued only once, on the first document load.
  bool played = false;
};
View view;
ICoreWebView2* webView = nullptr;
ICoreWebView2Environment* environment = nullptr;

// Requests.

struct Headers : Object {
  // std::map compares keys exactly, so header names are matched case-sensitively.
  std::map<std::wstring, std::wstring> values;
};
struct Request : Object {
  std::wstring uri;
  std::wstring method;
  // Points at the request's Headers object; sendRequest releases that object after the request.
  ICoreWebView2HttpRequestHeaders* headers = nullptr;
};
struct Response : Object {
  int status = 0;
  std::string headers;
  std::string body;
};
struct RequestArgs : Object {
  ICoreWebView2WebResourceRequest* request = nullptr;
  // Set by put_Response, which takes its own reference.
  Response* response = nullptr;
};

// A missing header returns the ERROR_NOT_FOUND HRESULT; a found value is a fresh task-memory copy
// for the caller to free.
HRESULT STDMETHODCALLTYPE headerGet(ICoreWebView2HttpRequestHeaders* me, LPCWSTR name,
                                    LPWSTR* value) {
  auto& values = self<Headers>(me)->values;
  const auto found = values.find(name);
  if (found == values.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  *value = taskString(found->second);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE headerContains(ICoreWebView2HttpRequestHeaders* me, LPCWSTR name,
                                         BOOL* contains) {
  *contains = self<Headers>(me)->values.contains(name);
  return S_OK;
}
const ICoreWebView2HttpRequestHeadersVtbl headersTable = [] {
  auto table = stubs<ICoreWebView2HttpRequestHeadersVtbl>();
  table.GetHeader = &headerGet;
  table.Contains = &headerContains;
  return table;
}();

HRESULT STDMETHODCALLTYPE requestUri(ICoreWebView2WebResourceRequest* me, LPWSTR* uri) {
  *uri = taskString(self<Request>(me)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE requestMethod(ICoreWebView2WebResourceRequest* me, LPWSTR* method) {
  *method = taskString(self<Request>(me)->method);
  return S_OK;
}
// A reference is added because a COM getter hands the caller its own reference.
HRESULT STDMETHODCALLTYPE requestHeaders(ICoreWebView2WebResourceRequest* me,
                                         ICoreWebView2HttpRequestHeaders** headers) {
  *headers = self<Request>(me)->headers;
  (*headers)->lpVtbl->AddRef(*headers);
  return S_OK;
}
const ICoreWebView2WebResourceRequestVtbl requestTable = [] {
  auto table = stubs<ICoreWebView2WebResourceRequestVtbl>();
  table.get_Uri = &requestUri;
  table.get_Method = &requestMethod;
  table.get_Headers = &requestHeaders;
  return table;
}();

// Every slot is a stub: responses come from CreateWebResourceResponse, and the double reads their
// fields directly, not through this table.
const ICoreWebView2WebResourceResponseVtbl responseTable =
    stubs<ICoreWebView2WebResourceResponseVtbl>();

HRESULT STDMETHODCALLTYPE argsRequest(ICoreWebView2WebResourceRequestedEventArgs* me,
                                      ICoreWebView2WebResourceRequest** request) {
  *request = self<RequestArgs>(me)->request;
  (*request)->lpVtbl->AddRef(*request);
  return S_OK;
}
// A second call releases the earlier response before keeping the new one, so the last response put
// wins.
HRESULT STDMETHODCALLTYPE argsPutResponse(ICoreWebView2WebResourceRequestedEventArgs* me,
                                          ICoreWebView2WebResourceResponse* response) {
  auto* args = self<RequestArgs>(me);
  if (args->response != nullptr) release(args->response);
  args->response = self<Response>(response);
  addRef(args->response);
  return S_OK;
}
// Every request reports the fetch context, whatever the play line was.
HRESULT STDMETHODCALLTYPE argsContext(ICoreWebView2WebResourceRequestedEventArgs*,
                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
  return S_OK;
}
const ICoreWebView2WebResourceRequestedEventArgsVtbl requestArgsTable = [] {
  auto table = stubs<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  table.get_Request = &argsRequest;
  table.put_Response = &argsPutResponse;
  table.get_ResourceContext = &argsContext;
  return table;
}();

// Scans "Name: value" lines separated by LF or CRLF, matches the name case-insensitively and
// strips leading spaces. For example, "Content-Type: text/html\r\n" with name "content-type" gives
// "text/html". A value made only of spaces gives an empty string, and a missing header gives "-",
// so the log field is never empty.
std::string headerValue(const std::string& headers, const std::string& name) {
  std::istringstream lines(headers);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    if (_stricmp(key.c_str(), name.c_str()) != 0) continue;
    std::string value = line.substr(colon + 1);
    return value.substr(value.find_first_not_of(' ') == std::string::npos
                            ? value.size()
                            : value.find_first_not_of(' '));
  }
  return "-";
}

// The full body of the last answered request, which post lines can put into their URI.
std::string lastBody;

// Sends a request of the page to the host and logs the answer.
void sendRequest(const std::wstring& method, const std::wstring& uri,
                 const std::map<std::wstring, std::wstring>& headers) {
  // With no handler registered, the request is logged as unanswered and no objects are made.
  if (view.requested.handler == nullptr) {
    log("response " + narrow(method.c_str()) + " " + narrow(uri.c_str()) + " unanswered");
    return;
  }
  auto* header = make<Headers>(headersTable, __uuidof(ICoreWebView2HttpRequestHeaders));
  header->values = headers;
  auto* request = make<Request>(requestTable, __uuidof(ICoreWebView2WebResourceRequest));
  request->uri = uri;
  request->method = method;
  request->headers = as<ICoreWebView2HttpRequestHeaders>(header);
  auto* args =
      make<RequestArgs>(requestArgsTable, __uuidof(ICoreWebView2WebResourceRequestedEventArgs));
  args->request = as<ICoreWebView2WebResourceRequest>(request);
  // The handler runs synchronously; an answer counts only if put_Response was called before Invoke
  // returns.
  view.requested.handler->lpVtbl->Invoke(view.requested.handler, webView,
                                         as<ICoreWebView2WebResourceRequestedEventArgs>(args));
  std::string line = "response " + narrow(method.c_str()) + " " + narrow(uri.c_str());
  if (args->response == nullptr) {
    line += " unanswered";
  } else {
    const Response& response = *args->response;
    line += " status=" + std::to_string(response.status) +
            " type=" + headerValue(response.headers, "Content-Type") +
            " policy=" + headerValue(response.headers, "Content-Security-Policy") +
            " body=" + response.body.substr(0, 300);
    lastBody = response.body;
    // This releases the reference put_Response took; the reference from CreateWebResourceResponse
    // stays with whoever created the response.
    release(args->response);
  }
  log(line);
  // header is released last because request points at it without holding a reference of its own.
  release(args);
  release(request);
  release(header);
}

// Navigation events.

struct NavigationArgs : Object {
  std::wstring uri;
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE navigationUri(ICoreWebView2NavigationStartingEventArgs* me, LPWSTR* uri) {
  *uri = taskString(self<NavigationArgs>(me)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigationCancel(ICoreWebView2NavigationStartingEventArgs* me,
                                           BOOL cancel) {
  self<NavigationArgs>(me)->cancel = cancel;
  return S_OK;
}
const ICoreWebView2NavigationStartingEventArgsVtbl navigationTable = [] {
  auto table = stubs<ICoreWebView2NavigationStartingEventArgsVtbl>();
  table.get_Uri = &navigationUri;
  table.put_Cancel = &navigationCancel;
  return table;
}();

struct NewWindowArgs : Object {
  std::wstring uri;
  BOOL handled = FALSE;
};
HRESULT STDMETHODCALLTYPE newWindowUri(ICoreWebView2NewWindowRequestedEventArgs* me, LPWSTR* uri) {
  *uri = taskString(self<NewWindowArgs>(me)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newWindowHandled(ICoreWebView2NewWindowRequestedEventArgs* me,
                                           BOOL handled) {
  self<NewWindowArgs>(me)->handled = handled;
  return S_OK;
}
const ICoreWebView2NewWindowRequestedEventArgsVtbl newWindowTable = [] {
  auto table = stubs<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  table.get_Uri = &newWindowUri;
  table.put_Handled = &newWindowHandled;
  return table;
}();

struct PermissionArgs : Object {
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind{};
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};
HRESULT STDMETHODCALLTYPE permissionUri(ICoreWebView2PermissionRequestedEventArgs* me,
                                        LPWSTR* uri) {
  *uri = taskString(self<PermissionArgs>(me)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE permissionKind(ICoreWebView2PermissionRequestedEventArgs* me,
                                         COREWEBVIEW2_PERMISSION_KIND* kind) {
  *kind = self<PermissionArgs>(me)->kind;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE permissionState(ICoreWebView2PermissionRequestedEventArgs* me,
                                          COREWEBVIEW2_PERMISSION_STATE state) {
  self<PermissionArgs>(me)->state = state;
  return S_OK;
}
const ICoreWebView2PermissionRequestedEventArgsVtbl permissionTable = [] {
  auto table = stubs<ICoreWebView2PermissionRequestedEventArgsVtbl>();
  table.get_Uri = &permissionUri;
  table.get_PermissionKind = &permissionKind;
  table.put_State = &permissionState;
  return table;
}();

const ICoreWebView2ContentLoadingEventArgsVtbl contentLoadingTable =
    stubs<ICoreWebView2ContentLoadingEventArgsVtbl>();
HRESULT STDMETHODCALLTYPE completedSuccess(ICoreWebView2NavigationCompletedEventArgs*,
                                           BOOL* success) {
  *success = TRUE;
  return S_OK;
}
const ICoreWebView2NavigationCompletedEventArgsVtbl completedTable = [] {
  auto table = stubs<ICoreWebView2NavigationCompletedEventArgsVtbl>();
  table.get_IsSuccess = &completedSuccess;
  return table;
}();

// A navigation of the top frame or of another: whether the host let it go ahead.
bool navigate(const std::wstring& uri, bool frame = false) {
  auto* args =
      make<NavigationArgs>(navigationTable, __uuidof(ICoreWebView2NavigationStartingEventArgs));
  args->uri = uri;
  if (auto* h = (frame ? view.frameNavigationStarting : view.navigationStarting).handler) {
    h->lpVtbl->Invoke(h, webView, as<ICoreWebView2NavigationStartingEventArgs>(args));
  }
  const bool cancelled = args->cancel != FALSE;
  release(args);
  log(std::string(frame ? "frame-navigation " : "navigation ") + narrow(uri.c_str()) +
      " cancelled=" + (cancelled ? "1" : "0"));
  if (!cancelled && !frame) view.source = uri;
  return !cancelled;
}

// A new document: the host hears that its content loads, the document itself is requested,
// and the load completes.
void loadDocument(const std::wstring& uri) {
  // A cancelled navigation stops the load here: no content-loading event, no request and no
  // completion follow.
  if (!navigate(uri)) return;
  auto* loading = make<Object>(contentLoadingTable, __uuidof(ICoreWebView2ContentLoadingEventArgs));
  if (auto* h = view.contentLoading.handler) {
    h->lpVtbl->Invoke(h, webView, reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(loading));
  }
  release(loading);
  // The document itself is fetched through the host's resource handler, like any request of the
  // page.
  sendRequest(L"GET", uri, {});
  auto* done = make<Object>(completedTable, __uuidof(ICoreWebView2NavigationCompletedEventArgs));
  if (auto* h = view.completed.handler) {
    h->lpVtbl->Invoke(h, webView,
                      reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(done));
  }
  release(done);
}

// Words are split on whitespace, so a URI cannot contain spaces. A line with an unknown verb does
// nothing and writes no log line.
void playLine(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  if (verb == "get") {
    std::string uri;
    words >> uri;
    sendRequest(L"GET", wide(uri), {});
  } else if (verb == "post") {
    std::string origin, header, uri;
    words >> origin >> header >> uri;
    std::map<std::wstring, std::wstring> headers;
    // "-" means no Origin header at all.
    if (origin != "-") headers[L"Origin"] = wide(origin);
    if (header == "1") headers[L"Orvella-Command"] = L"1";
    // Every post carries this content type, whatever else the line names.
    headers[L"Content-Type"] = L"text/plain;charset=UTF-8";
    // Each "%24LAST", seven characters, is replaced with lastBody. For example, with lastBody
    // "abc", "x?t=%24LAST" becomes "x?t=abc".
    for (auto at = uri.find("%24LAST"); at != std::string::npos; at = uri.find("%24LAST")) {
      uri.replace(at, 7, lastBody);
    }
    sendRequest(L"POST", wide(uri), headers);
  } else if (verb == "navigate" || verb == "frame-navigate") {
    std::string uri;
    words >> uri;
    navigate(wide(uri), verb == "frame-navigate");
  } else if (verb == "new-window") {
    std::string uri;
    words >> uri;
    auto* args =
        make<NewWindowArgs>(newWindowTable, __uuidof(ICoreWebView2NewWindowRequestedEventArgs));
    args->uri = wide(uri);
    if (auto* h = view.newWindow.handler) {
      h->lpVtbl->Invoke(h, webView, as<ICoreWebView2NewWindowRequestedEventArgs>(args));
    }
    log("new-window " + uri + " handled=" + (args->handled ? "1" : "0"));
    release(args);
  } else if (verb == "permission") {
    // The kind is read as a number and cast to the enum unchecked, so the log shows exactly the
    // number played.
    int kind = 0;
    std::string uri;
    words >> kind >> uri;
    auto* args =
        make<PermissionArgs>(permissionTable, __uuidof(ICoreWebView2PermissionRequestedEventArgs));
    args->uri = wide(uri);
    args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
    if (auto* h = view.permission.handler) {
      h->lpVtbl->Invoke(h, webView, as<ICoreWebView2PermissionRequestedEventArgs>(args));
    }
    log("permission " + std::to_string(kind) + " " + uri +
        " state=" + std::to_string(static_cast<int>(args->state)));
    release(args);
  }
}

// The file is read once: carriage returns are stripped, and empty lines and lines starting with
// '#' are skipped. Each remaining line becomes its own task, and "played" is queued last, so it is
// logged after every line has run, in file order.
void play() {
  if (view.played) return;
  view.played = true;
  std::vector<std::string> lines;
  if (const char* path = std::getenv("ORVELLA_DOUBLE_PLAY")) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
  }
  for (const auto& line : lines) later([line] { playLine(line); });
  later([] { log("played"); });
}

// The settings.

HRESULT STDMETHODCALLTYPE settingDevTools(ICoreWebView2Settings*, BOOL value) {
  log(std::string("setting AreDevToolsEnabled ") + (value ? "1" : "0"));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE settingZoom(ICoreWebView2Settings*, BOOL value) {
  log(std::string("setting IsZoomControlEnabled ") + (value ? "1" : "0"));
  return S_OK;
}
// Accepted without being logged.
HRESULT STDMETHODCALLTYPE settingStatusBar(ICoreWebView2Settings*, BOOL) { return S_OK; }
const ICoreWebView2SettingsVtbl settingsTable = [] {
  auto table = stubs<ICoreWebView2SettingsVtbl>();
  table.put_AreDevToolsEnabled = &settingDevTools;
  table.put_IsZoomControlEnabled = &settingZoom;
  table.put_IsStatusBarEnabled = &settingStatusBar;
  return table;
}();

// The web view.

HRESULT STDMETHODCALLTYPE viewSettings(ICoreWebView2*, ICoreWebView2Settings** settings) {
  *settings =
      as<ICoreWebView2Settings>(make<Object>(settingsTable, __uuidof(ICoreWebView2Settings)));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewFilter(ICoreWebView2*, LPCWSTR uri,
                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  log("filter " + narrow(uri));
  return S_OK;
}
// One instance per event stores the handler in its own View member. The token is always 1, and the
// remove_ slots stay stubs.
template <class I, Held<I> View::* member>
HRESULT STDMETHODCALLTYPE viewAdd(ICoreWebView2*, I* handler, EventRegistrationToken* token) {
  (view.*member).hold(handler);
  token->value = 1;
  return S_OK;
}
// The script is logged and stored but never run; its completion is queued with the id "script".
HRESULT STDMETHODCALLTYPE
viewAddScript(ICoreWebView2*, LPCWSTR script,
              ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  log("script " + narrow(script));
  view.scripts.emplace_back(script);
  if (handler != nullptr) {
    handler->lpVtbl->AddRef(handler);
    later([handler] {
      handler->lpVtbl->Invoke(handler, S_OK, L"script");
      handler->lpVtbl->Release(handler);
    });
  }
  return S_OK;
}
// Navigation is only logged and queued here; the load and the first play happen later, on the
// message loop.
HRESULT STDMETHODCALLTYPE viewNavigate(ICoreWebView2*, LPCWSTR uri) {
  log("navigate " + narrow(uri));
  std::wstring address = uri;
  later([address] {
    loadDocument(address);
    play();
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSource(ICoreWebView2*, LPWSTR* uri) {
  *uri = taskString(view.source);
  return S_OK;
}
// No script runs; the completion is queued with the result "null".
HRESULT STDMETHODCALLTYPE viewExecute(ICoreWebView2*, LPCWSTR script,
                                      ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  log("execute " + narrow(script));
  if (handler != nullptr) {
    handler->lpVtbl->AddRef(handler);
    later([handler] {
      handler->lpVtbl->Invoke(handler, S_OK, L"null");
      handler->lpVtbl->Release(handler);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewPostJson(ICoreWebView2*, LPCWSTR json) {
  log("message " + narrow(json));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewDevTools(ICoreWebView2*) {
  log("devtools");
  return S_OK;
}
const ICoreWebView2Vtbl viewTable = [] {
  auto table = stubs<ICoreWebView2Vtbl>();
  table.get_Settings = &viewSettings;
  table.AddWebResourceRequestedFilter = &viewFilter;
  table.add_WebResourceRequested =
      &viewAdd<ICoreWebView2WebResourceRequestedEventHandler, &View::requested>;
  table.add_NavigationStarting =
      &viewAdd<ICoreWebView2NavigationStartingEventHandler, &View::navigationStarting>;
  table.add_FrameNavigationStarting =
      &viewAdd<ICoreWebView2NavigationStartingEventHandler, &View::frameNavigationStarting>;
  table.add_NewWindowRequested =
      &viewAdd<ICoreWebView2NewWindowRequestedEventHandler, &View::newWindow>;
  table.add_PermissionRequested =
      &viewAdd<ICoreWebView2PermissionRequestedEventHandler, &View::permission>;
  table.add_ContentLoading =
      &viewAdd<ICoreWebView2ContentLoadingEventHandler, &View::contentLoading>;
  table.add_NavigationCompleted =
      &viewAdd<ICoreWebView2NavigationCompletedEventHandler, &View::completed>;
  table.AddScriptToExecuteOnDocumentCreated = &viewAddScript;
  table.Navigate = &viewNavigate;
  table.get_Source = &viewSource;
  table.ExecuteScript = &viewExecute;
  table.PostWebMessageAsJson = &viewPostJson;
  // Both posting methods share one function, so they are logged the same way, as "message".
  table.PostWebMessageAsString = &viewPostJson;
  table.OpenDevToolsWindow = &viewDevTools;
  return table;
}();

// The controller.

HRESULT STDMETHODCALLTYPE controllerView(ICoreWebView2Controller*, ICoreWebView2** out) {
  *out = webView;
  if (webView != nullptr) webView->lpVtbl->AddRef(webView);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerOk(ICoreWebView2Controller*) { return S_OK; }
HRESULT STDMETHODCALLTYPE controllerBounds(ICoreWebView2Controller*, RECT) { return S_OK; }
HRESULT STDMETHODCALLTYPE controllerVisible(ICoreWebView2Controller*, BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE controllerFocus(ICoreWebView2Controller*,
                                          COREWEBVIEW2_MOVE_FOCUS_REASON) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerClose(ICoreWebView2Controller*) {
  log("close");
  return S_OK;
}
const ICoreWebView2ControllerVtbl controllerTable = [] {
  auto table = stubs<ICoreWebView2ControllerVtbl>();
  table.get_CoreWebView2 = &controllerView;
  table.put_Bounds = &controllerBounds;
  table.put_IsVisible = &controllerVisible;
  table.MoveFocus = &controllerFocus;
  table.NotifyParentWindowPositionChanged = &controllerOk;
  table.Close = &controllerClose;
  return table;
}();

// The environment.

HRESULT STDMETHODCALLTYPE
environmentController(ICoreWebView2Environment*, HWND parent,
                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  wchar_t title[256] = L"";
  GetWindowTextW(parent, title, 256);
  log("controller window=" + narrow(title));
  webView = as<ICoreWebView2>(make<Object>(viewTable, __uuidof(ICoreWebView2)));
  auto* controller =
      as<ICoreWebView2Controller>(make<Object>(controllerTable, __uuidof(ICoreWebView2Controller)));
  handler->lpVtbl->AddRef(handler);
  later([handler, controller] {
    handler->lpVtbl->Invoke(handler, S_OK, controller);
    handler->lpVtbl->Release(handler);
    controller->lpVtbl->Release(controller);
  });
  return S_OK;
}

// The stream is read in 4096-byte chunks until Read fails or returns no bytes. The reason phrase
// is ignored, and the caller gets the one reference from make.
HRESULT STDMETHODCALLTYPE environmentResponse(ICoreWebView2Environment*, IStream* content,
                                              int status, LPCWSTR, LPCWSTR headers,
                                              ICoreWebView2WebResourceResponse** out) {
  auto* response = make<Response>(responseTable, __uuidof(ICoreWebView2WebResourceResponse));
  response->status = status;
  response->headers = narrow(headers);
  if (content != nullptr) {
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &read)) && read > 0) {
      response->body.append(buffer, read);
    }
  }
  *out = as<ICoreWebView2WebResourceResponse>(response);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE environmentVersion(ICoreWebView2Environment*, LPWSTR* version) {
  *version = taskString(L"0.0.0.0 (test double)");
  return S_OK;
}

const ICoreWebView2EnvironmentVtbl environmentTable = [] {
  auto table = stubs<ICoreWebView2EnvironmentVtbl>();
  table.CreateCoreWebView2Controller = &environmentController;
  table.CreateWebResourceResponse = &environmentResponse;
  table.get_BrowserVersionString = &environmentVersion;
  return table;
}();

// Custom schemes are read only through ICoreWebView2EnvironmentOptions4; without it the log says
// "scheme none". Each returned string and array is freed with CoTaskMemFree, and each registration
// is released.
void logSchemes(ICoreWebView2EnvironmentOptions* options) {
  if (options == nullptr) return;
  ICoreWebView2EnvironmentOptions4* schemes = nullptr;
  if (FAILED(options->lpVtbl->QueryInterface(options, __uuidof(ICoreWebView2EnvironmentOptions4),
                                             reinterpret_cast<void**>(&schemes)))) {
    log("scheme none");
    return;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  schemes->lpVtbl->GetCustomSchemeRegistrations(schemes, &count, &registrations);
  for (UINT32 i = 0; i < count; ++i) {
    ICoreWebView2CustomSchemeRegistration* r = registrations[i];
    LPWSTR name = nullptr;
    BOOL secure = FALSE, authority = FALSE;
    UINT32 origins = 0;
    LPWSTR* allowed = nullptr;
    r->lpVtbl->get_SchemeName(r, &name);
    r->lpVtbl->get_TreatAsSecure(r, &secure);
    r->lpVtbl->get_HasAuthorityComponent(r, &authority);
    r->lpVtbl->GetAllowedOrigins(r, &origins, &allowed);
    log("scheme " + narrow(name) + " secure=" + std::to_string(secure) +
        " authority=" + std::to_string(authority) + " origins=" + std::to_string(origins));
    CoTaskMemFree(name);
    CoTaskMemFree(allowed);
    r->lpVtbl->Release(r);
  }
  CoTaskMemFree(registrations);
  schemes->lpVtbl->Release(schemes);
}

}  // namespace

// This is the exported entry point the host resolves. The browser folder argument is ignored; the
// environment's completion is queued, not run inside the call.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("environment folder=" + narrow(userDataFolder));
  wchar_t arguments[512] = L"";
  const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments,
                                               static_cast<DWORD>(std::size(arguments)));
  // An unset variable leaves length at 0 and is logged as "-".
  log("environment arguments=" + (length > 0 ? narrow(arguments) : std::string("-")));
  logSchemes(options);
  environment = as<ICoreWebView2Environment>(
      make<Object>(environmentTable, __uuidof(ICoreWebView2Environment)));
  handler->lpVtbl->AddRef(handler);
  later([handler] {
    handler->lpVtbl->Invoke(handler, S_OK, environment);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}
