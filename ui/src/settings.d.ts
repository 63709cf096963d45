declare module '@settings' {
  const settings: {
    apiBase: string;
    releaseBase: string;
    fileHosts: string[];
    panelHost: string;
    avatarUrl: string;
    signInTitle: string;
    wheelInSidebar: boolean;
    [key: string]: unknown;
  };
  export default settings;
}
