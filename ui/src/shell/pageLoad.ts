// Full loads of the document (navigation kinds 3 and 4): all screen state is dropped and the route
// table starts afresh. Kept behind one object so tests can watch them; jsdom cannot navigate.
export const pageLoad = {
  /** Loads the UI anew at `path`. */
  load(path: string) {
    window.location.assign(path);
  },
  /** Reloads the current path. */
  reload() {
    window.location.reload();
  },
};
