// A 36 px text field with a magnifier at its left.
import type { InputHTMLAttributes } from 'react';
import { Icon } from './icons';

export function SearchInput({ className, title, placeholder, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className={`qv-search${className ? ` ${className}` : ''}`}>
      <Icon name="search" size={14} />
      {/* A long translated hint may not fit: the tooltip keeps it whole. */}
      <input type="search" placeholder={placeholder} title={title ?? placeholder} {...rest} />
    </label>
  );
}
