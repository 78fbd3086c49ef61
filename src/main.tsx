import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { openPage, Page } from "./App";
import { installTableSheet } from "./views/tableSheet";

installTableSheet();
const page = openPage();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Page store={page} />
  </StrictMode>,
);
