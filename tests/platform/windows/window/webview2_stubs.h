// Every method of the WebView2 interfaces that the window's test double implements, answering
// E_NOTIMPL; the fakes (webview2_fake.h) override what the shell calls. Written by make_stubs.py from
// the SDK's WebView2.h; each stub answers QueryInterface for its interface and those it extends.
#pragma once

#include <WebView2.h>

#include "platform/windows/window/com.h"

namespace updater::test::webview2 {

using platform::windows::ComObject;

// Gives each WebView2 COM interface the window code touches a concrete class, so a test can build
// an object of that interface by deriving and overriding only the calls it cares about. Each class
// derives from ComObject over one interface and hands that interface's IID to the ComObject
// constructor. No class here has fields or shared state, and no stub writes an out-parameter or
// stores or calls a handler. The controller, core view and settings classes implement versioned
// chains (Controller4, _11, Settings6), so their QueryInterface also answers for the earlier
// versions, using one object for all. A caller must check the HRESULT before reading anything a
// stub was asked to fill.
class StubCoreWebView2Environment : public ComObject<ICoreWebView2Environment> {
 public:
  // The environment has no QueryInterface override, so a query for any IID, including this one and
  // IUnknown, goes straight to ComObject::QueryInterface with the IID given here.
  StubCoreWebView2Environment() : ComObject(IID_ICoreWebView2Environment) {}
  // The completion handler is neither called nor kept, so code that waits for the controller
  // callback gets no result from this stub. A subclass has to invoke the handler itself to let
  // controller setup go on.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND /*parentWindow*/, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  // *response is left as the caller set it. Code that wraps the result in a smart pointer must
  // only trust it when this returns success.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream * /*content*/, int /*statusCode*/, LPCWSTR /*reasonPhrase*/, LPCWSTR /*headers*/, ICoreWebView2WebResourceResponse ** /*response*/) override { return E_NOTIMPL; }
  // No string is allocated on failure, so there is nothing for the caller to free with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR * /*versionInfo*/) override { return E_NOTIMPL; }
  // The token is not written and the handler is not kept. A later remove_ call with that token
  // reaches the stub below and fails the same way.
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  // Accepts any token value, including one never issued, and reports E_NOTIMPL without checking
  // it.
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
};

// Covers the newest controller interface in the chain. ICoreWebView2Controller4 extends
// Controller3, which extends Controller2, which extends ICoreWebView2Controller, so the one vtable
// of this class begins with the methods of every earlier version.
class StubCoreWebView2Controller4 : public ComObject<ICoreWebView2Controller4> {
 public:
  // Only the Controller4 IID reaches ComObject. The three older controller IIDs are matched in
  // QueryInterface below.
  StubCoreWebView2Controller4() : ComObject(IID_ICoreWebView2Controller4) {}
  // Answers for the older controller versions itself, then leaves every other IID to ComObject.
  // For example, a request for IID_ICoreWebView2Controller2 matches the second loop entry and gets
  // this object back as a Controller4 pointer, which is also a valid Controller2 pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // The list holds only the three base versions. IID_ICoreWebView2Controller4 and IID_IUnknown
    // are not listed and reach ComObject::QueryInterface.
    for (const IID* iid : {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3}) {
      // The null test comes first so a null out is never written. A null out then matches nothing
      // in the loop and is passed on to the ComObject fallback.
      if (out != nullptr && IsEqualIID(riid, *iid)) {
        *out = static_cast<ICoreWebView2Controller4*>(this);
        // A successful QueryInterface hands the caller a counted reference, which the caller later
        // releases. Without this AddRef, that Release would drop the count below the references
        // still held elsewhere.
        AddRef();
        return S_OK;
      }
    }
    // Handles the Controller4 IID given to the constructor, IUnknown, and any IID the loop did not
    // match.
    return ComObject::QueryInterface(riid, out);
  }
  // Visibility is not tracked. A put_ does not change what a later get_ reports, because both
  // fail.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL * /*isVisible*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL /*isVisible*/) override { return E_NOTIMPL; }
  // The RECT is not written, so a caller that lays out the window from these bounds must treat
  // failure as no known size.
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT * /*bounds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT /*bounds*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double * /*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double /*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  // Sets neither bounds nor zoom, so a caller that combines both changes in one call sees the same
  // failure as the separate setters.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT /*bounds*/, double /*zoomFactor*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON /*reason*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND * /*parentWindow*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND /*parentWindow*/) override { return E_NOTIMPL; }
  // Takes no arguments and changes no state, so a caller can call it on any window move and always
  // gets E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
  // Close does nothing here, so calling it more than once gives the same result each time, and
  // nothing is torn down or released by it.
  HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
  // *coreWebView2 is not set, so a caller gets no core view from this stub and must obtain one
  // another way, for example from a subclass override.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2 ** /*coreWebView2*/) override { return E_NOTIMPL; }
  // DefaultBackgroundColor is the Controller2 member. The Controller2 IID is answered by the loop
  // in QueryInterface, so a caller reaches this stub through that pointer too.
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR /*value*/) override { return E_NOTIMPL; }
  // The rasterization, monitor-scale and bounds-mode members come from Controller3 and fail the
  // same way. No scale value is stored between put_ and get_.
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double * /*scale*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double /*scale*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE * /*boundsMode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE /*boundsMode*/) override { return E_NOTIMPL; }
  // AllowExternalDrop is the only Controller4 member, and the reason the constructor IID is
  // Controller4 rather than an earlier version.
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL /*value*/) override { return E_NOTIMPL; }
};

// Covers the core view up to version 11. Each ICoreWebView2_N extends the one before it, so the
// methods below, from ICoreWebView2 through _11, all sit in one vtable.
class StubCoreWebView2_11 : public ComObject<ICoreWebView2_11> {
 public:
  // Only the _11 IID is handed to ComObject. The ten earlier view IIDs are handled in
  // QueryInterface.
  StubCoreWebView2_11() : ComObject(IID_ICoreWebView2_11) {}
  // Works like the controller stub: a match from the list returns this object as an
  // ICoreWebView2_11 pointer with one added reference. For example, a request for
  // IID_ICoreWebView2_3 matches the third entry and returns S_OK.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Ten entries, ICoreWebView2 through _10. _11 itself and IUnknown are not listed and reach
    // ComObject.
    for (const IID* iid : {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4, &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9, &IID_ICoreWebView2_10}) {
      // Checking out before the IID means a null out never matches and is passed to the fallback
      // untouched.
      if (out != nullptr && IsEqualIID(riid, *iid)) {
        *out = static_cast<ICoreWebView2_11*>(this);
        // Balances the Release the caller makes on the pointer returned for an older version.
        AddRef();
        return S_OK;
      }
    }
    // Handles the _11 IID from the constructor, IUnknown, and unknown IIDs.
    return ComObject::QueryInterface(riid, out);
  }
  // No settings object is handed out. Code that reads settings from the view sees E_NOTIMPL, not a
  // settings stub, unless a subclass returns one.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings ** /*settings*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR * /*uri*/) override { return E_NOTIMPL; }
  // No navigation takes place and no NavigationStarting or NavigationCompleted handler is called,
  // since none is stored.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR /*htmlContent*/) override { return E_NOTIMPL; }
  // Like every add_ in this class, the handler is dropped and the token left unset, so a test that
  // needs to raise an event must keep the handler in its own override.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  // The completion handler is not invoked, so no script id is ever produced for
  // RemoveScriptToExecuteOnDocumentCreated to take.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR /*javaScript*/, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR /*id*/) override { return E_NOTIMPL; }
  // The script is not run and the completion handler receives no result, so code that awaits the
  // result gets no callback.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR /*javaScript*/, ICoreWebView2ExecuteScriptCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT /*imageFormat*/, IStream * /*imageStream*/, ICoreWebView2CapturePreviewCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  // The message is dropped. Nothing reaches any WebMessageReceived handler, since
  // add_WebMessageReceived stores none.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR /*webMessageAsJson*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR /*webMessageAsString*/) override { return E_NOTIMPL; }
  // The handler parameter is named handler here rather than eventHandler, as the SDK names it.
  // Like the other add_ stubs, it keeps nothing.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler * /*handler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32 * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL * /*canGoBack*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL * /*canGoForward*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR /*eventName*/, ICoreWebView2DevToolsProtocolEventReceiver ** /*receiver*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR * /*title*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR /*name*/, VARIANT * /*object*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR /*name*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL * /*containsFullScreenElement*/) override { return E_NOTIMPL; }
  // Registration fails and keeps nothing. The filter methods below keep no list of patterns
  // either, so no request is ever routed to a handler from here.
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  // The const on the by-value parameters does not change the signature, so these still override
  // the SDK's pure virtuals.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR /*uri*/, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR /*uri*/, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest * /*request*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager ** /*cookieManager*/) override { return E_NOTIMPL; }
  // No environment pointer is returned, even though StubCoreWebView2Environment exists. Linking
  // the two is left to subclasses.
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment ** /*environment*/) override { return E_NOTIMPL; }
  // The handler is not called with a suspend result, and IsSuspended below does not report a
  // state.
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL * /*isSuspended*/) override { return E_NOTIMPL; }
  // No host name is mapped to a folder, so pages that would load from a virtual host find nothing
  // through this stub.
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR /*hostName*/, LPCWSTR /*folderPath*/, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND /*accessKind*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR /*hostName*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return E_NOTIMPL; }
  // No file is written and the completion handler is not called.
  HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR /*ResultFilePath*/, ICoreWebView2PrintSettings * /*printSettings*/, ICoreWebView2PrintToPdfCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler * /*handler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR /*sessionId*/, LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * /*handler*/) override { return E_NOTIMPL; }
  // The last member here comes from _11. Context-menu handling then runs through the event-args
  // and menu stubs further down.
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
};

// Covers settings through version 6. ICoreWebView2Settings6 extends Settings5, down to
// ICoreWebView2Settings, so every setter and getter below lives in one vtable.
class StubCoreWebView2Settings6 : public ComObject<ICoreWebView2Settings6> {
 public:
  // The Settings6 IID goes to ComObject. The five older settings IIDs are answered in
  // QueryInterface.
  StubCoreWebView2Settings6() : ComObject(IID_ICoreWebView2Settings6) {}
  // Same pattern as the other versioned stubs: a listed IID with a non-null out gets this object
  // with one added reference. For example, a request for IID_ICoreWebView2Settings4 matches the
  // fourth entry.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Five entries, the base settings interface through Settings5. Settings6 and IUnknown are not
    // listed and go to ComObject.
    for (const IID* iid : {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5}) {
      // A null out skips every match and is left to the ComObject fallback, so this line never
      // writes through it.
      if (out != nullptr && IsEqualIID(riid, *iid)) {
        *out = static_cast<ICoreWebView2Settings6*>(this);
        // Gives the caller a reference of its own, matching the Release it makes when done with
        // the older-version pointer.
        AddRef();
        return S_OK;
      }
    }
    // Handles the Settings6 IID from the constructor, IUnknown, and any IID the loop did not
    // match.
    return ComObject::QueryInterface(riid, out);
  }
  // No setting is stored, so a put_ followed by a get_ does not round-trip. A test that checks
  // which settings the window applied has to record them in its own override.
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL * /*isScriptEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL /*isScriptEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL * /*isWebMessageEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL /*isWebMessageEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL * /*areDefaultScriptDialogsEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL /*areDefaultScriptDialogsEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL * /*isStatusBarEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL /*isStatusBarEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL * /*areDevToolsEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL /*areDevToolsEnabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL * /*enabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL /*enabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL * /*allowed*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL /*allowed*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL * /*enabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL /*enabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL * /*enabled*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL /*enabled*/) override { return E_NOTIMPL; }
  // The user-agent string is neither copied nor allocated, so on failure the caller has no string
  // to free.
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR /*value*/) override { return E_NOTIMPL; }
  // From here the members come from the newer settings versions: accelerator keys (3), autosave
  // and autofill (4), pinch zoom (5) and swipe navigation (6).
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
};

// Event arguments for one web resource request. There is no QueryInterface override, so any IID
// other than this one is left to ComObject.
class StubCoreWebView2WebResourceRequestedEventArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  StubCoreWebView2WebResourceRequestedEventArgs() : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs) {}
  // No request object is returned, so a handler that reads the URI through this argument fails at
  // this step.
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest ** /*request*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse ** /*response*/) override { return E_NOTIMPL; }
  // The response is not kept. A later get_Response reports E_NOTIMPL rather than the value put.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse * /*response*/) override { return E_NOTIMPL; }
  // No deferral is created, so code that completes a deferral later has none to call.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral ** /*deferral*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT * /*context*/) override { return E_NOTIMPL; }
};

// The request stores nothing, so each put_ is lost and each get_ fails with its out-parameter
// unset.
class StubCoreWebView2WebResourceRequest : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  StubCoreWebView2WebResourceRequest() : ComObject(IID_ICoreWebView2WebResourceRequest) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR * /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR * /*method*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR /*method*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream ** /*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream * /*content*/) override { return E_NOTIMPL; }
  // No headers object is returned for a caller to walk.
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders ** /*headers*/) override { return E_NOTIMPL; }
};

// The response stores nothing. Status code, reason phrase and content set through it are not
// readable back.
class StubCoreWebView2WebResourceResponse : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  StubCoreWebView2WebResourceResponse() : ComObject(IID_ICoreWebView2WebResourceResponse) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream ** /*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream * /*content*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders ** /*headers*/) override { return E_NOTIMPL; }
  // The int is not written. A caller that maps a failure to a default status has to pick that
  // value itself.
  HRESULT STDMETHODCALLTYPE get_StatusCode(int * /*statusCode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int /*statusCode*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR * /*reasonPhrase*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR /*reasonPhrase*/) override { return E_NOTIMPL; }
};

// Arguments for a message sent from the page. Nothing is filled in, so the source and message text
// stay unset.
class StubCoreWebView2WebMessageReceivedEventArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  StubCoreWebView2WebMessageReceivedEventArgs() : ComObject(IID_ICoreWebView2WebMessageReceivedEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  // Fails with E_NOTIMPL like the JSON getter. A handler cannot tell from this stub whether the
  // message was a string.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR * /*value*/) override { return E_NOTIMPL; }
};

// Navigation-start arguments with no URI and no navigation id behind them.
class StubCoreWebView2NavigationStartingEventArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  StubCoreWebView2NavigationStartingEventArgs() : ComObject(IID_ICoreWebView2NavigationStartingEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR * /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL * /*isUserInitiated*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL * /*isRedirected*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders ** /*requestHeaders*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL * /*cancel*/) override { return E_NOTIMPL; }
  // Setting Cancel is not recorded, so a test cannot read back from this stub whether the window
  // chose to block a navigation. It needs an override that keeps the flag.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL /*cancel*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64 * /*navigationId*/) override { return E_NOTIMPL; }
};

// Arguments for a process failure. The single getter reports no failure kind.
class StubCoreWebView2ProcessFailedEventArgs : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  StubCoreWebView2ProcessFailedEventArgs() : ComObject(IID_ICoreWebView2ProcessFailedEventArgs) {}
  // The enum out-parameter is left as the caller set it.
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND * /*value*/) override { return E_NOTIMPL; }
};

// Script-dialog arguments. No message, kind or result text is held.
class StubCoreWebView2ScriptDialogOpeningEventArgs : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  StubCoreWebView2ScriptDialogOpeningEventArgs() : ComObject(IID_ICoreWebView2ScriptDialogOpeningEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR * /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND * /*kind*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR * /*message*/) override { return E_NOTIMPL; }
  // Accepting does nothing, so whatever the dialog would have returned is not set.
  HRESULT STDMETHODCALLTYPE Accept() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR * /*defaultText*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR * /*resultText*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR /*resultText*/) override { return E_NOTIMPL; }
  // No deferral is given out, matching the other event-args stubs.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral ** /*deferral*/) override { return E_NOTIMPL; }
};

// Context-menu arguments. No item collection, target or location is held, and the selected command
// and handled flag are not recorded.
class StubCoreWebView2ContextMenuRequestedEventArgs : public ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  StubCoreWebView2ContextMenuRequestedEventArgs() : ComObject(IID_ICoreWebView2ContextMenuRequestedEventArgs) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection ** /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget ** /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Location(POINT * /*value*/) override { return E_NOTIMPL; }
  // put_ and get_ of SelectedCommandId do not round-trip. A test that checks which command was
  // picked must store the value in its own override.
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32 * /*value*/) override { return E_NOTIMPL; }
  // Handled is not kept, so a caller cannot read back whether the default menu was suppressed.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral ** /*deferral*/) override { return E_NOTIMPL; }
};

// Describes where a context menu was opened. Every getter fails, whatever kind of page element was
// targeted.
class StubCoreWebView2ContextMenuTarget : public ComObject<ICoreWebView2ContextMenuTarget> {
 public:
  StubCoreWebView2ContextMenuTarget() : ComObject(IID_ICoreWebView2ContextMenuTarget) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FrameUri(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  // Each Has* getter pairs with the value getter after it. Both fail here, so a caller that checks
  // Has* first stops there.
  HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasLinkText(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LinkText(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SelectionText(LPWSTR * /*value*/) override { return E_NOTIMPL; }
};

// A menu item collection with no items. Neither the count nor any index is available.
class StubCoreWebView2ContextMenuItemCollection : public ComObject<ICoreWebView2ContextMenuItemCollection> {
 public:
  StubCoreWebView2ContextMenuItemCollection() : ComObject(IID_ICoreWebView2ContextMenuItemCollection) {}
  // The count is not written, so a caller that loops from 0 to the count must not start the loop
  // after a failed call.
  HRESULT STDMETHODCALLTYPE get_Count(UINT32 * /*value*/) override { return E_NOTIMPL; }
  // No bounds check is made. Any index, including one past the end, returns E_NOTIMPL with *value
  // unset.
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 /*index*/, ICoreWebView2ContextMenuItem ** /*value*/) override { return E_NOTIMPL; }
  // Removal and insertion change nothing, so the collection cannot be edited through this stub.
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 /*index*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 /*index*/, ICoreWebView2ContextMenuItem * /*value*/) override { return E_NOTIMPL; }
};

// One menu item with no name, label, command id, icon or children. The IsEnabled and IsChecked
// pairs do not round-trip.
class StubCoreWebView2ContextMenuItem : public ComObject<ICoreWebView2ContextMenuItem> {
 public:
  StubCoreWebView2ContextMenuItem() : ComObject(IID_ICoreWebView2ContextMenuItem) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32 * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Icon(IStream ** /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL * /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL /*value*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL * /*value*/) override { return E_NOTIMPL; }
  // No child collection is returned, so submenus are not reachable through this stub.
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection ** /*value*/) override { return E_NOTIMPL; }
  // The handler is not stored, so selecting a custom item raises nothing. As with the other add_
  // stubs, the token is left unset.
  HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler * /*eventHandler*/, EventRegistrationToken * /*token*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
};

}  // namespace updater::test::webview2
