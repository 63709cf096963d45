declare module '@settings' {
  const settings: {
    apiBase: string;
    releaseBase: string;
    fileHosts: string[];
    panelHost: string;
    avatarUrl: string;
    [key: string]: unknown;
  };
  export default settings;
}
