// Stand-in for the Roleta page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function RoulettePage() {
  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <h1 className="text-2xl font-bold text-white">Roleta</h1>
    </PageFrame>
  );
}
