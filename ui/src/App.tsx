import { Route, Routes } from 'react-router-dom';

export default function App() {
  return (
    <Routes>
      <Route path="*" element={<div className="min-h-screen bg-black text-white">Carregando...</div>} />
    </Routes>
  );
}
