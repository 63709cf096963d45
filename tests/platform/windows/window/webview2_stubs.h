// Every method of the WebView2 interfaces that the window's test double implements, answering
// E_NOTIMPL; the fakes (webview2_fake.h) override what the shell calls. Generated from the SDK's
// WebView2.h (1.0.2903.40) by listing each interface's methods.
#pragma once

#include <WebView2.h>

#include "platform/windows/window/com.h"

namespace updater::test::webview2 {

using platform::windows::ComObject;

class StubCoreWebView2Environment : public ComObject<ICoreWebView2Environment> {
 public:
  StubCoreWebView2Environment() : ComObject(IID_ICoreWebView2Environment) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND /*parentWindow*/, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*/*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*/*content*/, int /*statusCode*/, LPCWSTR /*reasonPhrase*/, LPCWSTR /*headers*/, ICoreWebView2WebResourceResponse**/*response*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*/*versionInfo*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2Controller : public ComObject<ICoreWebView2Controller> {
 public:
  StubCoreWebView2Controller() : ComObject(IID_ICoreWebView2Controller) {}
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*/*isVisible*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL /*isVisible*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*/*bounds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT /*bounds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*/*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double /*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT /*bounds*/, double /*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON /*reason*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*/*parentWindow*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND /*parentWindow*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**/*coreWebView2*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2 : public ComObject<ICoreWebView2> {
 public:
  StubCoreWebView2() : ComObject(IID_ICoreWebView2) {}
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings**/*settings*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*/*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR /*htmlContent*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR /*javaScript*/, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*/*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR /*id*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR /*javaScript*/, ICoreWebView2ExecuteScriptCompletedHandler*/*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT /*imageFormat*/, IStream*/*imageStream*/, ICoreWebView2CapturePreviewCompletedHandler*/*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR /*webMessageAsJson*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR /*webMessageAsString*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*/*handler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*/*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*/*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*/*canGoBack*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*/*canGoForward*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR /*eventName*/, ICoreWebView2DevToolsProtocolEventReceiver**/*receiver*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*/*title*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR /*name*/, VARIANT*/*object*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR /*name*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*/*containsFullScreenElement*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR /*uri*/, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR /*uri*/, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*/*eventHandler*/, EventRegistrationToken*/*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2WebResourceRequestedEventArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  StubCoreWebView2WebResourceRequestedEventArgs() : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest**/*request*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**/*response*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse*/*response*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**/*deferral*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*/*context*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2WebResourceRequest : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  StubCoreWebView2WebResourceRequest() : ComObject(IID_ICoreWebView2WebResourceRequest) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*/*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR*/*method*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR /*method*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**/*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*/*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**/*headers*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2WebResourceResponse : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  StubCoreWebView2WebResourceResponse() : ComObject(IID_ICoreWebView2WebResourceResponse) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream**/*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*/*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**/*headers*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int*/*statusCode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int /*statusCode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*/*reasonPhrase*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR /*reasonPhrase*/) override { return E_NOTIMPL; }
};

class StubCoreWebView2WebMessageReceivedEventArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  StubCoreWebView2WebMessageReceivedEventArgs() : ComObject(IID_ICoreWebView2WebMessageReceivedEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*/*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*/*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*/*value*/) override { return E_NOTIMPL; }
};

}  // namespace updater::test::webview2
