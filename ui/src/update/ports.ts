// What the update client needs from the host, as one object so tests can hand in a fake host.
import type { CommandArgs, CommandName, CommandResult } from '@/bridge';

/** responseType of the host's Http service: 1 JSON, 2 text, 3 binary (byte array). */
export type HttpResponseType = 1 | 2 | 3;

export interface HttpRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  responseType: HttpResponseType;
}

export interface HttpResponse {
  url: string;
  status: number;
  headers: Record<string, string>;
  data: unknown;
}

export interface HostPorts {
  invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>>;
  /** One request through the host's HTTP client (not the web view's network stack). */
  httpRequest(request: HttpRequest): Promise<HttpResponse>;
  /** Listens to a host event; resolves to the function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** The stored session token, read afresh for every request. */
  token(): string | null;
}
