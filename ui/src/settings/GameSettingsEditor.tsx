// Editor of the game client's display settings. Its state lives only while the dialog is open, so
// "Fechar" without saving discards changes.
import { useEffect, useState } from 'react';
import './editor.css';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { notify } from '@/notify/notify';
import { parseIni, serializeIni, withValue, type Section, type SettingsModel } from './ini';
import { controlFor, HIDDEN_SECTIONS, type Choice } from './keyTable';
import { readSettingsFile, writeSettingsFile } from './settingsFile';

const controlClass = 'w-4/5 rounded border border-[#cccccc] bg-[#2e2e2e] p-1 text-white';

function ChoiceList({ label, choices, value, onChange }: { label: string; choices: Choice[]; value: string; onChange: (v: string) => void }) {
  const known = choices.some((c) => c.value === value);
  return (
    <select aria-label={label} className={controlClass} value={known ? value : ''} onChange={(e) => onChange(e.target.value)}>
      {/* A value the list lacks shows no entry and stays as read until one is picked. */}
      {!known && <option value="" hidden />}
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

function SectionSettings({ keys, onChange }: { keys: Section; onChange: (key: string, value: string) => void }) {
  const rows = [];
  for (const [key, value] of keys) {
    const control = controlFor(key);
    if (control.kind === 'hidden') continue;
    let input;
    if (control.kind === 'text') {
      input = <input aria-label={control.label} className={controlClass} value={value} onChange={(e) => onChange(key, e.target.value)} />;
    } else if (control.kind === 'resolution') {
      input = (
        <ChoiceList
          label={control.label}
          choices={control.choices}
          value={`${value}x${keys.get('RenderHei') ?? ''}`}
          onChange={(v) => {
            const [width = '', height = ''] = v.split('x');
            onChange('RenderWid', width);
            onChange('RenderHei', height);
          }}
        />
      );
    } else {
      input = <ChoiceList label={control.label} choices={control.choices} value={value} onChange={(v) => onChange(key, v)} />;
    }
    rows.push(
      <div key={key} className="flex flex-col gap-[5px]">
        <label className="text-sm">{control.label}</label>
        {input}
      </div>,
    );
  }
  return <div className="mb-5 flex flex-col gap-2.5">{rows}</div>;
}

export function GameSettingsEditor() {
  // Null until the file was read: saving is refused then, so a failed read never empties the file.
  const [model, setModel] = useState<SettingsModel | null>(null);
  const [tab, setTab] = useState('');

  useEffect(() => {
    let live = true;
    readSettingsFile()
      .then((text) => {
        if (!live) return;
        const parsed = parseIni(text);
        setModel(parsed);
        if (parsed.has('Video')) setTab('Video');
      })
      .catch(() => {
        if (live) notify.error('Erro ao carregar configurações');
      });
    return () => {
      live = false;
    };
  }, []);

  const change = (section: string) => (key: string, value: string) =>
    setModel((m) => (m ? withValue(m, section, key, value) : m));

  async function save() {
    if (!model) return;
    try {
      await writeSettingsFile(serializeIni(model));
      notify.success('Configurações salvas com sucesso!');
    } catch {
      notify.error('Erro ao salvar configurações');
    }
  }

  const sections = model ? [...model].filter(([name]) => !HIDDEN_SECTIONS.has(name)) : [];
  return (
    <div className="settings-scroll max-h-[350px] overflow-y-auto rounded-lg bg-[#1e1e1e] p-5 text-white">
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList className="mb-2.5 flex flex-wrap gap-1.5">
          {sections.map(([name]) => (
            <TabsTrigger
              key={name}
              value={name}
              className="rounded-md bg-[#2e2e2e] px-4 py-2 text-white no-underline transition-colors duration-300 hover:bg-[#3e3e3e] data-[state=active]:bg-[#4e4e4e] data-[state=active]:no-underline"
            >
              {name}
            </TabsTrigger>
          ))}
        </TabsList>
        {sections.map(([name, keys]) => (
          <TabsContent key={name} value={name}>
            <SectionSettings keys={keys} onChange={change(name)} />
          </TabsContent>
        ))}
      </Tabs>
      {/* Kept at the bottom of the scroll box: a long section scrolls under it, not it away. */}
      <button
        type="button"
        disabled={!model}
        onClick={save}
        className="sticky bottom-0 mt-2.5 cursor-pointer rounded border-none bg-[#32cd32] px-4 py-2 text-white hover:bg-[#28a745] disabled:cursor-not-allowed disabled:opacity-50"
      >
        Salvar Configurações
      </button>
    </div>
  );
}
