import { cpfDigits, formatCpfField, isValidCpf } from './cpf';

describe('CPF field', () => {
  test.each([
    ['', ''],
    ['529', '529'],
    ['5299822472', '5299822472'],
    ['52998224725', '529.982.247-25'],
    ['529.982.247-25', '529.982.247-25'],
    ['529 982 247 25', '529.982.247-25'],
    ['52998224725999', '529.982.247-25'],
    ['529.982.247-2599', '529.982.247-25'],
    ['abc', ''],
  ])('%j shows %j', (typed, shown) => {
    const field = formatCpfField(typed);
    expect(field).toBe(shown);
    expect(field.length).toBeLessThanOrEqual(14);
  });

  test('the form keeps only the digits', () => {
    expect(cpfDigits('529.982.247-25')).toBe('52998224725');
  });
});

describe('CPF validity', () => {
  test.each([
    ['529.982.247-25', true],
    ['52998224725', true],
    ['111.444.777-35', true],
    ['100.000.001-08', true], // first check digit: a remainder of 10 counts as 0
    ['100.000.001-18', false], // ... and not as 1
    ['529.982.247-24', false], // wrong second check digit
    ['529.982.247-15', false], // wrong first check digit
    ['111.111.111-11', false], // eleven equal digits, although the check digits fit
    ['000.000.000-00', false],
    ['5299822472', false], // ten digits
    ['529982247255', false], // twelve digits
    ['', false],
  ])('%j is valid: %s', (text, valid) => {
    expect(isValidCpf(text)).toBe(valid);
  });
});
