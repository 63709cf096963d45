// Stand-in for the manifest publishing tool until it lands. The tool itself sends a visitor
// without a stored token to "/web-login".
export default function WebManifestPage() {
  return <div className="bg-scene flex min-h-screen items-center justify-center text-white">Atualizar Manifest (Dev Mode)</div>;
}
