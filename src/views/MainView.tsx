// The main view: every region from the title bar down to the status bar, and the drop area.
// Each region reads the fields it draws, so that a change redraws the regions it concerns and
// nothing else; the view itself reads no field and is drawn once.
import { useEffect } from "react";
import { usePageContext, useField } from "../context";
import { onDragLeave, onDragOver, onDrop } from "../operations/files";
import { loadListing } from "../operations/listing";
import { palette, visuallyHidden } from "../styles";
import { keyOf } from "./announcementKeys";
import { DropOverlay, NewFolderBar, UpdateBanner, UploadBanner } from "./Bars";
import { FileArea } from "./FileArea";
import { keyAction } from "./keys";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { Toolbar } from "./Toolbar";

export function MainView() {
  const ctx = usePageContext();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keyAction(e, "mainView", ctx.get().trashMode) !== "refresh") return;
      e.preventDefault();
      void loadListing(ctx);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [ctx]);
  return (
    <div
      style={{
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        background: palette.background,
      }}
      onDragOver={(e) => onDragOver(ctx, e)}
      onDragLeave={() => onDragLeave(ctx)}
      onDrop={(e) => void onDrop(ctx, e)}
    >
      <TitleBar />
      <Toolbar />
      <NewFolderRegion />
      <UploadRegion />
      <FileArea />
      <UpdateRegion />
      <StatusBar />
      <DropRegion />
      <LiveRegions />
    </div>
  );
}

/**
 * What the page tells assistive technology: notices politely, failures at once. The regions
 * stay in the page, empty until they speak, and are drawn nowhere. Each announcement is a new
 * paragraph, so that the same text twice is read twice; a paragraph rather than inline text,
 * since WebKitGTK tells a screen reader of an object added to a live region but says nothing
 * when inline text joins the region's own.
 */
function LiveRegions() {
  const notice = useField("notice");
  const alert = useField("alert");
  return (
    <>
      <div role="status" aria-live="polite" aria-atomic="true" style={visuallyHidden}>
        {notice !== null && <p key={keyOf(notice)}>{notice.text}</p>}
      </div>
      <div role="alert" aria-live="assertive" aria-atomic="true" style={visuallyHidden}>
        {alert !== null && <p key={keyOf(alert)}>{alert.text}</p>}
      </div>
    </>
  );
}

function NewFolderRegion() {
  return useField("newFolderOpen") ? <NewFolderBar /> : null;
}

function UploadRegion() {
  return useField("uploading") ? <UploadBanner /> : null;
}

function UpdateRegion() {
  const version = useField("availableVersion");
  return version === null ? null : <UpdateBanner version={version} />;
}

function DropRegion() {
  return useField("dropActive") ? <DropOverlay /> : null;
}
