import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { notify } from '@/notify/notify';
import { GameSettingsEditor } from './GameSettingsEditor';
import { readSettingsFile, writeSettingsFile } from './settingsFile';

vi.mock('./settingsFile', () => ({ readSettingsFile: vi.fn(), writeSettingsFile: vi.fn() }));
vi.mock('@/notify/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const read = vi.mocked(readSettingsFile);
const write = vi.mocked(writeSettingsFile);

const FILE = '[Video]\r\nShadow=0\r\nRenderWid=1920\r\nRenderHei=1080\r\nGamma=7\r\nCustom = abc\r\n[Info]\r\nBuild=9\r\n';

beforeEach(() => {
  vi.clearAllMocks();
  write.mockResolvedValue(undefined);
});

const saveButton = () => screen.getByRole('button', { name: 'Salvar Configurações' });

describe('game settings editor', () => {
  it('opens "Video", shows known keys with their labels and rewrites the whole file on save', async () => {
    read.mockResolvedValue(FILE);
    render(<GameSettingsEditor />);
    const shadow = await screen.findByLabelText('Sombra');
    expect(screen.queryByRole('tab', { name: 'Info' })).toBeNull();
    expect(screen.queryByText('Gamma')).toBeNull();
    // 1920x1080 is not in the list: no entry shown, value kept.
    expect((screen.getByLabelText('Resolução') as HTMLSelectElement).value).toBe('');
    expect(screen.getByLabelText('Custom')).toHaveValue('abc');

    await userEvent.selectOptions(shadow, 'Ativado');
    await userEvent.click(saveButton());
    await waitFor(() => expect(notify.success).toHaveBeenCalledWith('Configurações salvas com sucesso!'));
    expect(write).toHaveBeenCalledWith(
      '[Video]\nShadow = 1\nRenderWid = 1920\nRenderHei = 1080\nGamma = 7\nCustom = abc\n\n[Info]\nBuild = 9',
    );
  });

  it('sets width and height together from the resolution list', async () => {
    read.mockResolvedValue('[Video]\nRenderWid=800\nRenderHei=600');
    render(<GameSettingsEditor />);
    const resolution = await screen.findByLabelText('Resolução');
    expect(resolution).toHaveValue('800x600');
    await userEvent.selectOptions(resolution, '1280x720');
    await userEvent.click(saveButton());
    await waitFor(() => expect(write).toHaveBeenCalledWith('[Video]\nRenderWid = 1280\nRenderHei = 720'));
  });

  it('shows no section until a tab is chosen when there is no "Video"', async () => {
    read.mockResolvedValue('[Audio]\nVolume=3');
    render(<GameSettingsEditor />);
    const tab = await screen.findByRole('tab', { name: 'Audio' });
    expect(screen.queryByLabelText('Volume')).toBeNull();
    await userEvent.click(tab);
    expect(screen.getByLabelText('Volume')).toHaveValue('3');
  });

  it('refuses to save after a failed read, so the file is never emptied', async () => {
    read.mockRejectedValue('No such file or directory (os error 2)');
    render(<GameSettingsEditor />);
    await waitFor(() => expect(notify.error).toHaveBeenCalledWith('Erro ao carregar configurações'));
    expect(saveButton()).toBeDisabled();
    expect(screen.queryAllByRole('tab')).toHaveLength(0);
  });

  it('reports a failed write and keeps the edits', async () => {
    read.mockResolvedValue('[Video]\nShadow=0');
    write.mockRejectedValue('Permission denied (os error 13)');
    render(<GameSettingsEditor />);
    await userEvent.selectOptions(await screen.findByLabelText('Sombra'), 'Ativado');
    await userEvent.click(saveButton());
    await waitFor(() => expect(notify.error).toHaveBeenCalledWith('Erro ao salvar configurações'));
    expect(screen.getByLabelText('Sombra')).toHaveValue('1');
  });
});
