variable "webhook_secret" {
  type      = string
  sensitive = true
}

variable "segment_write_key" {
  type      = string
  sensitive = true
}
